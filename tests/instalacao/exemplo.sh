#!/usr/bin/env bash
# Installs a build twice, as its configured prefix staged under a DESTDIR (for a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr: Debian's multiarch libdir) and relocated to a
# private prefix, and proves each tree works where it lies, with no loader path set:
# the installed modprint runs and finds its library, a C99 program and a C++17 program build
# with -Werror through pkg-config, and the example host (Quorvelt::quorvelt) and a host of the
# first releases' target name (Quorvelt::modprint) build through the CMake package, and so does
# a project in C alone. A /usr tree's pkg-config file names /usr itself, so the staged one is
# read through pkg-config's sysroot, as a cross build would.
#   exemplo.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
unset LD_LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
hospedes=$src/tests/instalacao

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
versao=$(cache CMAKE_PROJECT_VERSION)
prefixo=$(cache CMAKE_INSTALL_PREFIX)
libdir=$(cache CMAKE_INSTALL_LIBDIR)

falha() {
  echo "instalação ($arvore): $*" >&2
  exit 1
}

# prova TREE [SYSROOT]: TREE holds what the install put under its prefix; SYSROOT, when the
# tree is staged for /usr, is what stands before /usr.
prova() {
  arvore=$1
  local raiz=$1 lib="$1/$libdir" pc="$1/$libdir/pkgconfig" sysroot=${2:-}
  test -x "$raiz/bin/modprint" || falha "sem bin/modprint"
  test -f "$lib/libquorvelt.so.1" || falha "sem $libdir/libquorvelt.so.1"
  test -f "$raiz/include/quorvelt/ModPrintC.h" || falha "sem os cabeçalhos"
  [ "$(find "$raiz/include" -type f | sort | tr '\n' ' ')" = \
    "$raiz/include/quorvelt/Exporta.h $raiz/include/quorvelt/ModPrint.h $raiz/include/quorvelt/ModPrintC.h " ] ||
    falha "cabeçalhos além dos públicos: $(find "$raiz/include" -type f)"
  test -f "$raiz/share/man/man1/modprint.1.gz" || falha "sem a página de manual"
  test -f "$raiz/share/bash-completion/completions/modprint" || falha "sem o completamento"

  # The program finds its library from its own place, so it runs from any tree with no loader
  # path; installed under /usr it carries no search path at all (the system's loader cache
  # knows the libdir there), so the staged /usr tree is run with the loader pointed at it, as
  # its place in the system would.
  local saida carga=()
  if [ -n "$sysroot" ]; then
    if readelf -dW "$raiz/bin/modprint" | grep -Eq '\((RUNPATH|RPATH)\)'; then
      falha "modprint instalado em /usr tem caminho de busca: $(readelf -dW "$raiz/bin/modprint" | grep -E 'RUNPATH|RPATH')"
    fi
    carga=(env "LD_LIBRARY_PATH=$lib")
  fi
  saida=$("${carga[@]}" "$raiz/bin/modprint" --version) || falha "modprint --version saiu com $?"
  [ "$saida" = "modprint $versao" ] || falha "modprint --version: '$saida'"
  if grep -q 'not found' <<<"$("${carga[@]}" ldd "$raiz/bin/modprint")"; then
    falha "modprint não acha uma biblioteca: $("${carga[@]}" ldd "$raiz/bin/modprint" | grep 'not found')"
  fi

  # It maps its modules from the tree it lies in: a check page on a folder printer.
  rm -rf "$tmp/pastas"
  mkdir -p "$tmp/pastas/ImpChq"
  printf '[Impressora]\nCheque=1\n[Salao]\nFlaCaixinha=N\n[Sistema]\nImpressoras=%s\n' \
    "$tmp/pastas" >"$tmp/loja.ini"
  QUORVELT_CONFIG="$tmp/loja.ini" "${carga[@]}" "$raiz/bin/modprint" cheque 10 "$(date +%Y%m%d)" 1 SALAO \
    </dev/null >/dev/null 2>"$tmp/err" || falha "cheque na pasta: $(cat "$tmp/err")"
  compgen -G "$tmp/pastas/ImpChq/*.pdf" >/dev/null || falha "o cheque não saiu como página"

  # pkg-config: /usr named as itself, any other prefix found from the file's own folder; the
  # directories are the tree's, and no language flag reaches a C compiler.
  local primeira
  primeira=$(head -1 "$pc/quorvelt.pc")
  if [ -n "$sysroot" ]; then
    [ "$primeira" = "prefix=/usr" ] || falha "o .pc de /usr começa com '$primeira'"
    export PKG_CONFIG_SYSROOT_DIR=$sysroot
  else
    # shellcheck disable=SC2016
    case $primeira in 'prefix=${pcfiledir}/'*) ;; *) falha "o .pc não é relocável: '$primeira'" ;; esac
  fi
  export PKG_CONFIG_PATH=$pc
  [ "$(realpath "$(pkg-config --variable=libdir quorvelt)")" = "$(realpath "$lib")" ] ||
    falha "libdir do .pc: $(pkg-config --variable=libdir quorvelt)"
  [ "$(pkg-config --modversion quorvelt)" = "$versao" ] || falha "versão do .pc"
  local cflags libs
  cflags=$(pkg-config --cflags quorvelt)
  libs=$(pkg-config --libs quorvelt)
  case " $cflags " in *" -std="*) falha "Cflags com padrão de linguagem: $cflags" ;; esac
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror $cflags "$hospedes/hospede_c99.c" \
    -o "$tmp/c" $libs || falha "programa C99"
  # shellcheck disable=SC2086
  c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror $cflags "$hospedes/hospede_cxx17.cpp" \
    -o "$tmp/cxx" $libs || falha "programa C++17"
  LD_LIBRARY_PATH=$lib "$tmp/c" || falha "o programa C não rodou"
  LD_LIBRARY_PATH=$lib "$tmp/cxx" || falha "o programa C++17 não rodou"
  unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR

  # The CMake package, from the tree's prefix.
  rm -rf "$tmp/host" "$tmp/antigo"
  cmake -S "$src/examples/host" -B "$tmp/host" -G Ninja -DCMAKE_PREFIX_PATH="$raiz" >/dev/null ||
    falha "pacote CMake"
  cmake --build "$tmp/host" >/dev/null || falha "o exemplo não compilou"
  test -x "$tmp/host/quorvelt-host" || falha "sem o exemplo"
  cmake -S "$hospedes/hospede_cmake" -B "$tmp/antigo" -G Ninja -DCMAKE_PREFIX_PATH="$raiz" \
    -DALVO=Quorvelt::modprint >/dev/null || falha "pacote CMake com o nome Quorvelt::modprint"
  cmake --build "$tmp/antigo" >/dev/null || falha "o hospede de Quorvelt::modprint não compilou"
  LD_LIBRARY_PATH=$lib "$tmp/antigo/hospede" || falha "o hospede de Quorvelt::modprint não rodou"
  # A project in C alone finds the package too (no C++ compiler asked, no Qt looked for).
  rm -rf "$tmp/so-c"
  cmake -S "$hospedes/hospede_cmake_c" -B "$tmp/so-c" -G Ninja -DCMAKE_PREFIX_PATH="$raiz" \
    >"$tmp/so-c.log" 2>&1 || falha "pacote CMake num projeto só em C: $(cat "$tmp/so-c.log")"
  cmake --build "$tmp/so-c" >/dev/null || falha "o hospede em C não compilou pelo pacote CMake"
  LD_LIBRARY_PATH=$lib "$tmp/so-c/hospede_c" || falha "o hospede em C do pacote CMake não rodou"
}

# As configured, staged under a DESTDIR.
DESTDIR="$tmp/destdir" cmake --install "$build" >/dev/null
if [ "$prefixo" = /usr ]; then
  prova "$tmp/destdir$prefixo" "$tmp/destdir"
else
  prova "$tmp/destdir$prefixo"
fi
# Relocated to another prefix, then moved again after the install.
cmake --install "$build" --prefix "$tmp/opt/quorvelt" >/dev/null
mv "$tmp/opt" "$tmp/movido"
prova "$tmp/movido/quorvelt"
echo "instalação e exemplo: ok ($prefixo, $libdir; e realocada)"
