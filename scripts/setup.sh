#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the main job need. Idempotent: when
# all are present it does nothing.
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libegl-dev libxkbcommon-dev
  libcups2-dev libfontconfig-dev cups cups-client cups-filters zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  # libc's symbols, so ThreadSanitizer can name glibc's own time-zone lock frame that
  # tests/tsan.supp suppresses (without them the frame is unnamed and the report stands).
  libc6-dbg
  poppler-utils zbar-tools xvfb xauth xdotool e2fsprogs ser2net abigail-tools python3 strace
  # scripts/isolado.sh raises loopback in the tests' own network namespace with it.
  iproute2
  # The soak reads each call's peak of memory with it.
  time
  fonts-liberation fonts-dejavu-core
  dpkg-dev debhelper file lintian debootstrap
)

faltam=()
for p in "${PACOTES[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) != *"install ok installed"* ]]; then
    faltam+=("$p")
  fi
done

if [ ${#faltam[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: instalando ${faltam[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another set-up running at the same time holds the lock for a while: wait for it.
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${faltam[@]}" >/dev/null
