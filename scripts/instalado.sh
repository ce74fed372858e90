#!/usr/bin/env bash
# Runs a command as on a machine where the Debian packages are installed, without installing
# them: in a private mount namespace, the packages named (default: the library, its qt, diario
# and gui modules and the tools, from BUILD_DIR, as ./scripts/pacotes.sh leaves them) are laid
# over /usr and the loader's cache is made again with them, so /usr/bin/modprint maps its
# libraries as it does once installed. Nothing outside the command's namespace changes. Root
# only (unshare, mount).
#
#   scripts/instalado.sh [-p PACKAGE]... COMMAND [ARG...]
#   e.g.  scripts/instalado.sh env PROCESSOS_MODPRINT=/usr/bin/modprint build/bench/processos 200 bruto
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-pacotes}
pacotes=()
while [ "${1:-}" = -p ]; do
  pacotes+=("$2")
  shift 2
done
[ ${#pacotes[@]} -gt 0 ] || pacotes=(libquorvelt1 libquorvelt1-qt libquorvelt1-diario libquorvelt1-gui quorvelt-tools)
[ $# -gt 0 ] || { echo "uso: $0 [-p PACOTE]... COMANDO [ARG...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "instalado: precisa de root (unshare, mount)" >&2; exit 1; }
tmp=$(mktemp -d /tmp/quorvelt-instalado.XXXXXX)
trap 'rm -rf --one-file-system "$tmp"' EXIT
mkdir -p "$tmp/arvore" "$tmp/work"
for p in "${pacotes[@]}"; do
  f=$(compgen -G "$build/${p}_*_$(dpkg --print-architecture).deb" | head -1) ||
    { echo "instalado: sem o pacote $p em $build (rode ./scripts/pacotes.sh)" >&2; exit 1; }
  dpkg-deb -x "$f" "$tmp/arvore"
done
# shellcheck disable=SC2016
unshare -m --propagation private bash -c '
  set -e
  mount -t overlay overlay -o "lowerdir=/usr,upperdir=$1/arvore/usr,workdir=$1/work" /usr
  ldconfig -C "$1/ld.so.cache"
  mount --bind "$1/ld.so.cache" /etc/ld.so.cache
  shift
  "$@"' bash "$tmp" "$@"
