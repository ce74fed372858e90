#!/usr/bin/env bash
# Builds the Debian packages from debian/ with dpkg-buildpackage, as a distribution would, on a
# copy of the source tree in BUILD_DIR; proves the /usr install tree of that same build (no other
# tree is built); checks what the packages declare (dependencies, recommendations, Multi-Arch,
# the symbols file, the examples) and that every object in them is hardened, and that no object
# of the library's own package needs Qt or libcups (ldd); lets lintian look at them (it must
# have nothing to say); and installs them on a throwaway Debian 12 root made with debootstrap,
# first without recommendations (a headless host, its packages counted and weighed: raw
# documents print, a page fails with the pagina module's reason, and a project in C alone builds
# through the CMake package of the -dev package, which brings no Qt) and then with them (pages
# and the demo's pictures), where a C program builds through pkg-config and a C++ host through
# the CMake package. The root is removed at the end of the run.
#
# Where no root can be made (not root, no debootstrap, no network to the mirror apt uses),
# the packages are unpacked with dpkg-deb into a temporary directory and proven there; the
# last line says which proof ran.
#
#   BUILD_DIR      where the source is copied and the packages are written (default build-pacotes)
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
montados=()
limpa() {
  local i
  for ((i = ${#montados[@]} - 1; i >= 0; i--)); do umount "${montados[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$tmp"
}
trap limpa EXIT

# -- The packages ------------------------------------------------------------------------------
# A copy of the tree as it stands (what git tracks or would track), so the build leaves nothing
# in the checkout and the packages land in BUILD_DIR.
rm -rf --one-file-system "$build"
mkdir -p "$build/quorvelt"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -co --exclude-standard -z | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done | xargs -0 cp --parents -t "$build/quorvelt"
else
  tar -c --exclude='./build*' --exclude=./demo --exclude=./out . | tar -x -C "$build/quorvelt"
fi
(cd "$build/quorvelt" && DEB_BUILD_OPTIONS="parallel=$JOBS" dpkg-buildpackage -us -uc -b) \
  >"$build/dpkg-buildpackage.log" 2>&1 || {
  tail -40 "$build/dpkg-buildpackage.log" >&2
  falha "dpkg-buildpackage -us -uc -b falhou (registro em $build/dpkg-buildpackage.log)"
}
arvore=$build/quorvelt/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
versao=$(dpkg-parsechangelog -l debian/changelog -S Version)
arq=$(dpkg --print-architecture)

# Debian's flags on every compile and every link (the modules' links included).
grep -E '^\[[0-9]+/[0-9]+\] ' "$build/dpkg-buildpackage.log" | grep -E ' -c [^ ]+\.(cpp|c)$' \
  >"$tmp/compilacoes" || falha "nenhuma compilação no registro do dpkg-buildpackage"
sem=$(grep -v -e '-D_FORTIFY_SOURCE=2' "$tmp/compilacoes" | head -3 || true)
[ -z "$sem" ] || falha "compilado sem _FORTIFY_SOURCE: $sem"
sem=$(grep -v -e '-fstack-protector-strong' "$tmp/compilacoes" | head -3 || true)
[ -z "$sem" ] || falha "compilado sem -fstack-protector-strong: $sem"

# The install tree of this same build, staged and relocated.
bash tests/instalacao/exemplo.sh "$arvore" "$src"

pacotes=(libquorvelt1 libquorvelt1-cups libquorvelt1-qt libquorvelt1-diario libquorvelt1-gui libquorvelt-dev
  quorvelt-tools quorvelt-agente)
debs=()
for p in "${pacotes[@]}"; do
  f="$build/${p}_${versao}_${arq}.deb"
  test -f "$f" || falha "faltou o pacote $p"
  debs+=("$f")
done

# What each package declares. Dependencies come from the binaries (dpkg-shlibdeps) and between
# the packages: the library needs the C and C++ runtimes alone, libcups comes with the cups
# module, Qt Core with the qt module, Qt Gui with the pagina and gui modules, Widgets with the
# gui module alone; SQLite is linked into the diario module, which names its source.
campo() { dpkg-deb -f "$build/$1_${versao}_${arq}.deb" "$2"; }
tem() { # PACKAGE FIELD RELATION
  case ", $(campo "$1" "$2")," in *", $3"[\ ,]*) ;; *) falha "$1: $2 sem '$3': $(campo "$1" "$2")" ;; esac
}
for par in "libquorvelt1 libc6" "libquorvelt1 libstdc++6" "libquorvelt1-cups libcups2" \
  "libquorvelt1-cups libquorvelt1 (= $versao)" "libquorvelt1-qt libqt6core6" \
  "libquorvelt1-qt libquorvelt1 (= $versao)" \
  "libquorvelt1-diario libquorvelt1 (= $versao)" "libquorvelt1-gui libqt6gui6" \
  "libquorvelt1-gui libqt6widgets6" "libquorvelt1-gui fonts-liberation" \
  "libquorvelt1-gui libquorvelt1 (= $versao)" "libquorvelt1-gui libquorvelt1-qt (= $versao)" \
  "quorvelt-tools libquorvelt1 (= $versao)" "quorvelt-tools libstdc++6" \
  "quorvelt-tools zlib1g" "quorvelt-tools libqrencode4" \
  "quorvelt-agente quorvelt-tools (= $versao)" "quorvelt-agente libmosquitto1" \
  "libquorvelt-dev libquorvelt1 (= $versao)"; do
  tem "${par%% *}" Depends "${par#* }"
done
tem libquorvelt1-diario Built-Using "sqlite3 (= $(dpkg-query -f '${source:Version}' -W libsqlite3-dev))"
case $(campo libquorvelt1-diario Depends) in *libsqlite3*) falha "libquorvelt1-diario depende de $(campo libquorvelt1-diario Depends)" ;; esac
for m in cups diario gui qt; do tem libquorvelt1 Recommends "libquorvelt1-$m (= $versao)"; done
tem quorvelt-tools Recommends poppler-utils
tem quorvelt-tools Recommends "quorvelt-agente (= $versao)"
# The agent's libraries (libmosquitto, OpenSSL) come with the agent alone.
case $(campo quorvelt-tools Depends) in *libmosquitto* | *libssl*) falha "quorvelt-tools depende de $(campo quorvelt-tools Depends)" ;; esac
# The library's own dependencies are the C and C++ runtimes (libgcc-s1 is the C++ runtime's
# unwinder), and the -dev package brings nothing but the library.
for dep in $(campo libquorvelt1 Depends | tr ',' '\n' | awk '{print $1}'); do
  case $dep in libc6 | libstdc++6 | libgcc-s1) ;; *) falha "libquorvelt1 depende de $dep: $(campo libquorvelt1 Depends)" ;; esac
done
for dep in $(campo libquorvelt-dev Depends | tr ',' '\n' | awk '{print $1}'); do
  [ "$dep" = libquorvelt1 ] || falha "libquorvelt-dev depende de $dep: $(campo libquorvelt-dev Depends)"
done
for p in libquorvelt1 libquorvelt1-cups libquorvelt1-qt libquorvelt1-diario quorvelt-tools; do
  case $(campo "$p" Depends) in *libqt6gui6* | *libqt6widgets6*) falha "$p depende de Qt Gui ou Widgets: $(campo "$p" Depends)" ;; esac
done
for p in libquorvelt1 libquorvelt1-cups libquorvelt1-qt libquorvelt1-diario libquorvelt1-gui libquorvelt-dev; do
  [ "$(campo "$p" Multi-Arch)" = same ] || falha "$p: Multi-Arch '$(campo "$p" Multi-Arch)'"
done
for p in quorvelt-tools quorvelt-agente; do
  [ "$(campo "$p" Multi-Arch)" = foreign ] || falha "$p: Multi-Arch '$(campo "$p" Multi-Arch)'"
done
# Never `producer | grep -q` under pipefail: grep -q leaves at the first match and the producer,
# still writing, dies of SIGPIPE, which fails the pipeline on a good package now and then.
simbolos=$(dpkg-deb -I "$build/libquorvelt1_${versao}_${arq}.deb" symbols 2>/dev/null) || simbolos=
grep -q '^ ModPrint_Cria@QUORVELT_1 ' <<<"$simbolos" || falha "libquorvelt1 sem o arquivo symbols"
grep -q '^\* Build-Depends-Package: libquorvelt-dev$' <<<"$simbolos" ||
  falha "o arquivo symbols não diz o pacote -dev (Build-Depends-Package)"

# Every object hardened: immediate binding, read-only relocations, and the program as PIE.
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$tmp/conteudo"; done
objetos=0
while IFS= read -r -d '' f; do
  [[ $(file -b "$f") == ELF* ]] || continue
  objetos=$((objetos + 1))
  nome=${f#"$tmp/conteudo"}
  dinamica=$(readelf -dW "$f")
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dinamica" || falha "$nome sem BIND_NOW"
  grep -q GNU_RELRO <<<"$(readelf -lW "$f")" || falha "$nome sem relro"
  if [[ $nome == /usr/bin/* ]]; then
    grep -Eq '\(FLAGS_1\).*PIE' <<<"$dinamica" || falha "$nome não é PIE"
  fi
done < <(find "$tmp/conteudo" -type f -print0)
[ "$objetos" -ge 4 ] || falha "só $objetos objetos ELF nos pacotes"
for f in "usr/lib/$multiarch/quorvelt/cups.so" "usr/lib/$multiarch/quorvelt/qt.so" "usr/lib/$multiarch/quorvelt/gui.so" \
  "usr/lib/$multiarch/quorvelt/pagina.so" "usr/lib/$multiarch/quorvelt/diario.so" \
  usr/share/doc/libquorvelt-dev/examples/c/impressao.c usr/share/doc/libquorvelt-dev/examples/host/CMakeLists.txt \
  usr/share/doc/libquorvelt-dev/examples/host/main.cpp usr/share/doc/libquorvelt-dev/examples/python/impressao.py; do
  test -f "$tmp/conteudo/$f" || falha "sem /$f"
done

# Every object of the library's own package maps the system and the C++ runtime alone: no Qt,
# no libcups, nothing missing.
dpkg-deb -x "$build/libquorvelt1_${versao}_${arq}.deb" "$tmp/biblioteca"
objetos_biblioteca=0
while IFS= read -r -d '' f; do
  [[ $(file -b "$f") == ELF* ]] || continue
  objetos_biblioteca=$((objetos_biblioteca + 1))
  mapeia=$(ldd "$f") || falha "ldd ${f#"$tmp/biblioteca"}"
  ! grep -Eiq 'qt|cups|sqlite|not found' <<<"$mapeia" || falha "${f#"$tmp/biblioteca"} mapeia:
$mapeia"
  for n in $(readelf -dW "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    case $n in libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux*) ;; *) falha "${f#"$tmp/biblioteca"} precisa de $n" ;; esac
  done
done < <(find "$tmp/biblioteca" -type f -print0)
[ "$objetos_biblioteca" -ge 1 ] || falha "nenhum objeto ELF em libquorvelt1"

# lintian at its default level: nothing to say, neither errors nor warnings.
lintian_saida=$(lintian "$build/quorvelt_${versao}_${arq}.changes" 2>&1) || true
lintian_saida=$(grep -v '^running with root' <<<"$lintian_saida" || true)
[ -z "$lintian_saida" ] || falha "lintian:
$lintian_saida"
echo "pacotes: ${pacotes[*]} $versao; lintian: nada a dizer; $objetos objetos endurecidos"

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

# Runs a command in the root, with a clean environment and no display.
na_raiz() {
  chroot "$raiz" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# The demo in the root: each document's line, and what it said on stderr.
demo_na_raiz() {
  demo_rc=0
  na_raiz modprint demo /tmp/demo >"$tmp/demo.out" 2>"$tmp/demo.err" || demo_rc=$?
}
linha_do_demo() { # DOCUMENT RESULT -> WHERE
  grep -Eq "^  $1 +$2 +-> $3\$" "$tmp/demo.out" ||
    falha "o demo na raiz ($4) não deu '$1 $2 -> $3':
$(cat "$tmp/demo.out" "$tmp/demo.err")"
}
instalado() { [ "$(na_raiz dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

instala() {
  na_raiz apt-get install -y -qq "$@" >"$tmp/apt.log" 2>&1 || {
    tail -20 "$tmp/apt.log" >&2
    falha "apt-get install $* na raiz Debian 12"
  }
  cp -n "$raiz"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
}

# A fresh root in $1 (the global raiz), with the packages as a local archive, so apt follows
# their recommendations as it would from a mirror. Fails when the root or the mirror is not
# there.
prepara_raiz() {
  raiz=$1
  local url=$2
  mkdir -p "$raiz"
  faz_raiz "$raiz" "$url" || return 1
  cp /etc/resolv.conf "$raiz/etc/resolv.conf" 2>/dev/null || true
  # The program finds its modules from /proc/self/exe; the demo's COM1 is a pseudo-terminal.
  mount -t proc proc "$raiz/proc" && montados+=("$raiz/proc")
  mkdir -p "$raiz/dev/pts"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$raiz/dev/pts" && montados+=("$raiz/dev/pts")
  rm -f "$raiz/dev/ptmx" && ln -s pts/ptmx "$raiz/dev/ptmx"
  mkdir -p "$raiz$repo" "$raiz/var/cache/apt/archives"
  cp "${debs[@]}" "$raiz$repo/"
  (cd "$raiz$repo" && dpkg-scanpackages -m . /dev/null >Packages 2>/dev/null) ||
    falha "dpkg-scanpackages"
  echo "deb [trusted=yes] file:$repo ./" >"$raiz/etc/apt/sources.list.d/quorvelt.list"
  cp -r "$src/tests/instalacao/hospede_c99.c" "$src/tests/instalacao/hospede_cxx17.cpp" \
    "$src/tests/instalacao/hospede_cmake" "$src/tests/instalacao/hospede_cmake_c" "$raiz$repo/"
  cp "$cache"/archives/*.deb "$raiz/var/cache/apt/archives/" 2>/dev/null || true
  # No answer from the mirror here means no network: the other proof runs.
  na_raiz apt-get update -qq >"$tmp/apt.log" 2>&1 || {
    tail -5 "$tmp/apt.log" >&2
    return 1
  }
}

repo=/tmp/pacotes
prova_debootstrap() {
  local url=$1
  prepara_raiz "$tmp/raiz" "$url" || return 1
  # A headless host: the program and the library, nothing they only recommend; what it brought,
  # counted and weighed (Installed-Size, in KiB).
  na_raiz dpkg-query -W -f='${Package}\n' | sort >"$tmp/antes"
  instala --no-install-recommends quorvelt-tools
  na_raiz dpkg-query -W -f='${Package} ${Installed-Size}\n' | sort >"$tmp/depois"
  local novos=0 kib=0 nome tam
  while read -r nome tam; do
    grep -qxF "$nome" "$tmp/antes" && continue
    novos=$((novos + 1)) kib=$((kib + ${tam:-0}))
  done <"$tmp/depois"
  for p in libquorvelt1-gui libquorvelt1-qt libquorvelt1-cups libquorvelt1-diario quorvelt-agente \
    libqt6core6 libqt6gui6 libqt6widgets6 libcups2 libsqlite3-0 libmosquitto1 libssl3 poppler-utils; do
    ! instalado "$p" || falha "a instalação sem recomendações trouxe $p"
  done
  # Under 3 MB (3 000 000 bytes).
  [ $((kib * 1024)) -lt 3000000 ] || falha "a instalação sem recomendações ocupa $kib KiB em $novos pacotes"
  echo "pacotes: instalação sem recomendações de quorvelt-tools: $novos pacotes, $kib KiB"
  local saida
  saida=$(na_raiz modprint --version) || falha "modprint --version na raiz"
  [ "$saida" = "modprint $versao" ] || falha "modprint --version na raiz: '$saida'"
  na_raiz test -f /usr/share/man/man1/modprint.1.gz || falha "sem a página de manual"
  na_raiz test -f /usr/share/man/man5/quorvelt.ini.5.gz || falha "sem a página de manual do arquivo de configurações"
  # Raw documents print; a page fails, saying the pagina module is not there.
  demo_na_raiz
  [ "$demo_rc" -eq 1 ] || falha "o demo sem o módulo gui saiu com $demo_rc"
  linha_do_demo "cheque de 1234\.56, serial COM1" True COM1\.bin "sem recomendações"
  linha_do_demo "carteirinha PPLA \(000125\)" True LPT1\.bin "sem recomendações"
  linha_do_demo "cheque de 1234\.56, \"ImpChq\", pré-datado" False "\(nada\)" "sem recomendações"
  grep -Eq "^demo: cheque de 1234\.56, \"ImpChq\", pré-datado: .*o módulo /usr(/bin/\.\.)?/lib/$multiarch/quorvelt/pagina\.so não pôde ser carregado \(o arquivo não existe\)" \
    "$tmp/demo.err" || falha "a página falhou sem o motivo do módulo: $(cat "$tmp/demo.err")"
  grep -q '^Páginas sem figura PNG' "$tmp/demo.out" || falha "o demo não disse que não há pdftoppm"

  # The -dev package on the headless host: no Qt comes with it, and a project in C alone finds
  # the CMake package and builds (no C++ compiler there).
  instala --no-install-recommends libquorvelt-dev gcc libc6-dev cmake make
  for p in qt6-base-dev libqt6core6 g++; do
    ! instalado "$p" || falha "libquorvelt-dev sem recomendações trouxe $p"
  done
  na_raiz sh -c "cmake -S $repo/hospede_cmake_c -B /tmp/hospede_c >/dev/null &&
    cmake --build /tmp/hospede_c >/dev/null && /tmp/hospede_c/hospede_c" ||
    falha "o hospede CMake só em C não se fez na raiz sem recomendações"

  # A normal install, on a fresh root: the recommendations bring the gui module and pdftoppm,
  # and every document prints.
  prepara_raiz "$tmp/raiz-completa" "$url" || falha "a segunda raiz Debian 12 não pôde ser feita"
  instala quorvelt-tools
  for p in libquorvelt1-gui libquorvelt1-diario quorvelt-agente fonts-liberation poppler-utils; do
    instalado "$p" || falha "a instalação com recomendações não trouxe $p"
  done
  demo_na_raiz
  [ "$demo_rc" -eq 0 ] || falha "o demo com o módulo gui saiu com $demo_rc: $(cat "$tmp/demo.out" "$tmp/demo.err")"
  linha_do_demo "cheque de 1234\.56, \"ImpChq\", pré-datado" True \
    "impressoras/ImpChq/0001\.pdf" "com recomendações"
  na_raiz test -s /tmp/demo/impressoras/ImpChq/0001.png || falha "o demo não fez a figura da página"

  # A host's build: pkg-config names nothing but the system's own directories, a C program
  # builds with it, and a C++ host links Quorvelt::quorvelt through the CMake package.
  instala --no-install-recommends libquorvelt-dev gcc g++ libc6-dev pkgconf cmake make
  saida=$(na_raiz pkg-config --cflags quorvelt) || falha "pkg-config --cflags quorvelt na raiz"
  case "$saida" in "" | "-I/usr/include" | "-I/usr/include ") ;; *) falha "pkg-config --cflags quorvelt: '$saida'" ;; esac
  na_raiz sh -c "cd $repo &&
    gcc -std=c99 -Wall -Wextra -Wpedantic -Werror \$(pkg-config --cflags quorvelt) hospede_c99.c -o c \
      \$(pkg-config --libs quorvelt) && ./c" || falha "o programa C não se fez na raiz"
  na_raiz sh -c "cmake -S $repo/hospede_cmake -B /tmp/hospede -DALVO=Quorvelt::quorvelt >/dev/null &&
    cmake --build /tmp/hospede >/dev/null && /tmp/hospede/hospede" ||
    falha "o hospede CMake de Quorvelt::quorvelt não se fez na raiz"
  echo "pacotes: ok (instalados numa raiz Debian 12 feita com debootstrap, sem e com recomendações)"
}

prova_desempacotada() {
  local dir=$tmp/desempacotado libdir
  mkdir -p "$dir"
  for d in "${debs[@]}"; do dpkg-deb -x "$d" "$dir"; done
  libdir=$dir/usr/lib/$multiarch
  local saida
  # Built for /usr, the program finds its library through the system's loader cache: here the
  # loader is pointed at the unpacked libdir.
  saida=$(LD_LIBRARY_PATH=$libdir "$dir/usr/bin/modprint" --version) || falha "modprint --version"
  [ "$saida" = "modprint $versao" ] || falha "modprint --version: '$saida'"
  (
    # The file names /usr itself: read through pkg-config's sysroot.
    export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$dir
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags quorvelt) "$hospede" \
      -o "$tmp/c" $(pkg-config --libs quorvelt)
  ) || falha "o programa C não se fez"
  LD_LIBRARY_PATH=$libdir "$tmp/c" || falha "o programa C não rodou"
  cmake -S "$src/tests/instalacao/hospede_cmake_c" -B "$tmp/hospede_c" -DCMAKE_PREFIX_PATH="$dir/usr" \
    >/dev/null && cmake --build "$tmp/hospede_c" >/dev/null || falha "o hospede CMake só em C não se fez"
  LD_LIBRARY_PATH=$libdir "$tmp/hospede_c/hospede_c" || falha "o hospede CMake só em C não rodou"
  # What a headless host would install of ours: the library and the program.
  local kib=0 p
  for p in libquorvelt1 quorvelt-tools; do
    kib=$((kib + $(campo "$p" Installed-Size)))
  done
  [ $((kib * 1024)) -lt 3000000 ] || falha "a biblioteca e o programa ocupam $kib KiB"
  echo "pacotes: libquorvelt1 e quorvelt-tools: $kib KiB"
  echo "pacotes: ok (desempacotados com dpkg-deb: $motivo)"
}

motivo=
url=$(espelho | sed -n 1p)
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
