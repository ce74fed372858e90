#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the main job need. Idempotent: when
# all are present it does nothing.
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libegl-dev libxkbcommon-dev
  libcups2-dev libfontconfig-dev cups cups-client cups-filters zlib1g-dev
  # The journal of documents.
  libsqlite3-dev
  # The twin draws a receipt's QR codes with libqrencode; its benchmark writes the same
  # pictures with libpng alone.
  libqrencode-dev libpng-dev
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
  # The web agent: its MQTT client, JSON and TLS/HMAC for the build; the private broker and the
  # certificates its tests make; the browser that opens the web example (its page's MQTT client
  # comes from npm: nodejs).
  libmosquitto-dev nlohmann-json3-dev libssl-dev mosquitto openssl chromium nodejs
  fonts-liberation fonts-dejavu-core
  dpkg-dev debhelper file lintian debootstrap
)

# Debian's nodejs comes without npm, which the web example's test installs its page's client
# with; a nodejs that carries its own npm needs no other.
command -v npm >/dev/null 2>&1 || PACOTES+=(npm)

faltam=()
for p in "${PACOTES[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) != *"install ok installed"* ]]; then
    faltam+=("$p")
  fi
done

cd "$(dirname "$0")/.."
command -v node >/dev/null || faltam_node=1

if [ ${#faltam[@]} -eq 0 ] && [ -z "${faltam_node:-}" ]; then
  exec ./scripts/npm.sh
fi

echo "setup: instalando ${faltam[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another set-up running at the same time holds the lock for a while: wait for it.
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
[ -z "${faltam_node:-}" ] || faltam+=(nodejs npm)
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${faltam[@]}" >/dev/null
./scripts/npm.sh
