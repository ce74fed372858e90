#!/usr/bin/env bash
# Builds the Debian packages as a distribution would (prefix /usr, Debian's build flags),
# proves the /usr install tree, checks the packages with lintian, and installs them on a
# throwaway Debian 12 root made with debootstrap, where `modprint --version` runs and a C
# program builds through pkg-config. The root is removed at the end of the run.
#
# Where no root can be made (not root, no debootstrap, no network to the mirror apt uses),
# the packages are unpacked with dpkg-deb into a temporary directory and proven there; the
# last line says which proof ran.
#
#   BUILD_DIR      build directory of the packages (default build-pacotes)
#   QUORVELT_DEBOOTSTRAP_CACHE  where the made root and the downloaded packages are kept
#                  between runs (default /var/cache/quorvelt-debootstrap)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD_DIR:-build-pacotes}
cache=${QUORVELT_DEBOOTSTRAP_CACHE:-/var/cache/quorvelt-debootstrap}
JOBS=${JOBS:-$(nproc)}

falha() {
  echo "pacotes: $*" >&2
  exit 1
}

tmp=$(mktemp -d /var/tmp/quorvelt-pacotes.XXXXXX)
trap 'rm -rf --one-file-system "$tmp"' EXIT

# -- The packages ------------------------------------------------------------------------------
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DQUORVELT_TESTS=OFF -DQUORVELT_BENCH=OFF >"$tmp/build.log" 2>&1 &&
  cmake --build "$build" -j "$JOBS" >>"$tmp/build.log" 2>&1 || {
  tail -30 "$tmp/build.log" >&2
  falha "a compilação dos pacotes falhou"
}
bash tests/instalacao/exemplo.sh "$build" "$src"

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB) >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  falha "cpack -G DEB"
}
versao=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
arq=$(dpkg --print-architecture)
debs=()
for p in libquorvelt1 libquorvelt-dev quorvelt-tools; do
  f="$build/${p}_${versao}_${arq}.deb"
  test -f "$f" || falha "faltou o pacote $p"
  debs+=("$f")
done

# Dependencies worked out from the binaries, and between the packages.
depende() { dpkg-deb -f "$build/$1_${versao}_${arq}.deb" Depends; }
for par in "libquorvelt1 libqt6core6" "libquorvelt1 libcups2" "libquorvelt1 libc6" \
  "quorvelt-tools libquorvelt1 (= $versao)" "quorvelt-tools libstdc++6" \
  "libquorvelt-dev libquorvelt1 (= $versao)"; do
  p=${par%% *} d=${par#* }
  case ", $(depende "$p")," in *", $d"[\ ,]*) ;; *) falha "$p não depende de '$d': $(depende "$p")" ;; esac
done

# lintian: no error; warnings are listed.
lintian_rc=0
lintian_saida=$(lintian --fail-on error "${debs[@]}" 2>&1) || lintian_rc=$?
lintian_saida=$(grep -v '^running with root' <<<"$lintian_saida" || true)
[ "$lintian_rc" -eq 0 ] || falha "lintian encontrou erros:
$lintian_saida"
echo "lintian: $(grep -c '^E:' <<<"$lintian_saida" || true) erros," \
  "$(grep -c '^W:' <<<"$lintian_saida" || true) avisos"
grep '^W:' <<<"$lintian_saida" || true

# -- The proof ----------------------------------------------------------------------------------
hospede=$src/tests/instalacao/hospede_c99.c

# The mirror of Debian 12 that apt here is configured with (one-line or deb822 sources).
espelho() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $0 ~ /bookworm/ && $0 !~ /security/ {
           for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         /Suites:[^\n]*bookworm/ && !/security/ {
           for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, " "); print u[2]; exit } }' "$f"
  done
}

alcancavel() {
  [ -n "${http_proxy:-}${https_proxy:-}" ] && return 0
  local resto=${1#*://} porta=80
  [[ $1 == https:* ]] && porta=443
  local host=${resto%%/*}
  [[ $host == *:* ]] && porta=${host##*:} host=${host%%:*}
  timeout 10 bash -c "exec 3<>/dev/tcp/$host/$porta" 2>/dev/null
}

# Makes the root in $1, from the cache when it is there. Fails when it cannot be made.
faz_raiz() {
  local raiz=$1 url=$2 tarball="$cache/bookworm-minbase.tar.gz"
  if [ -f "$tarball" ] && tar -xzf "$tarball" -C "$raiz" 2>/dev/null; then
    echo "pacotes: raiz Debian 12 do cache ($tarball)"
    return 0
  fi
  echo "pacotes: debootstrap --variant=minbase bookworm (a primeira vez leva um minuto ou dois)"
  debootstrap --variant=minbase bookworm "$raiz" "$url" >"$tmp/debootstrap.log" 2>&1 || {
    tail -5 "$tmp/debootstrap.log" >&2
    return 1
  }
  mkdir -p "$cache/archives"
  tar -czf "$tarball.$$" -C "$raiz" . && mv "$tarball.$$" "$tarball" || rm -f "$tarball.$$"
}

prova_debootstrap() {
  local raiz=$tmp/raiz url=$1
  mkdir -p "$raiz"
  faz_raiz "$raiz" "$url" || return 1
  cp /etc/resolv.conf "$raiz/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$raiz/tmp/pacotes" "$raiz/var/cache/apt/archives"
  cp "${debs[@]}" "$hospede" "$raiz/tmp/pacotes/"
  cp "$cache"/archives/*.deb "$raiz/var/cache/apt/archives/" 2>/dev/null || true
  local instala=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends)
  for d in "${debs[@]}"; do instala+=("/tmp/pacotes/$(basename "$d")"); done
  instala+=(gcc libc6-dev pkgconf)
  # No answer from the mirror here means no network: the other proof runs.
  chroot "$raiz" apt-get update -qq >"$tmp/apt.log" 2>&1 || {
    tail -5 "$tmp/apt.log" >&2
    return 1
  }
  chroot "$raiz" "${instala[@]}" >"$tmp/apt.log" 2>&1 || {
    tail -20 "$tmp/apt.log" >&2
    falha "os pacotes não se instalaram na raiz Debian 12"
  }
  cp -n "$raiz"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
  local saida
  saida=$(chroot "$raiz" modprint --version) || falha "modprint --version na raiz"
  [ "$saida" = "modprint $versao" ] || falha "modprint --version na raiz: '$saida'"
  chroot "$raiz" test -f /usr/share/man/man1/modprint.1.gz || falha "sem a página de manual"
  chroot "$raiz" sh -c 'cd /tmp/pacotes &&
    gcc -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags quorvelt) hospede_c99.c -o c \
      $(pkg-config --libs quorvelt) && ./c' || falha "o programa C não se fez na raiz"
  rm -rf --one-file-system "$raiz"
  echo "pacotes: ok (instalados numa raiz Debian 12 feita com debootstrap)"
}

prova_desempacotada() {
  local dir=$tmp/desempacotado libdir
  mkdir -p "$dir"
  for d in "${debs[@]}"; do dpkg-deb -x "$d" "$dir"; done
  libdir=$dir/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  local saida
  saida=$(env -u LD_LIBRARY_PATH "$dir/usr/bin/modprint" --version) || falha "modprint --version"
  [ "$saida" = "modprint $versao" ] || falha "modprint --version: '$saida'"
  (
    export PKG_CONFIG_PATH=$libdir/pkgconfig
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags quorvelt) "$hospede" \
      -o "$tmp/c" $(pkg-config --libs quorvelt)
  ) || falha "o programa C não se fez"
  LD_LIBRARY_PATH=$libdir "$tmp/c" || falha "o programa C não rodou"
  echo "pacotes: ok (desempacotados com dpkg-deb: $motivo)"
}

motivo=
url=$(espelho | head -1)
if [ "$(id -u)" -ne 0 ]; then
  motivo="sem privilégio de root"
elif ! command -v debootstrap >/dev/null || ! command -v chroot >/dev/null; then
  motivo="sem debootstrap"
elif [ -z "$url" ]; then
  motivo="nenhum espelho Debian 12 nas fontes do apt"
elif [ ! -f "$cache/bookworm-minbase.tar.gz" ] && ! alcancavel "$url"; then
  motivo="o espelho não responde"
elif ! mkdir -p "$cache" 2>/dev/null; then
  motivo="sem lugar para o cache"
fi
if [ -z "$motivo" ]; then
  prova_debootstrap "$url" && exit 0
  motivo="a raiz Debian 12 não pôde ser feita ou o espelho não respondeu"
fi
prova_desempacotada
