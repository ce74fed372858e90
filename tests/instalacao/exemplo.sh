#!/usr/bin/env bash
# Installs the component into a private prefix and builds the example host against the
# installed package (CMake) and checks the pkg-config file, so the install is proven.
set -euo pipefail
build=$1
src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/modprint"
test -f "$prefix/include/quorvelt/ModPrint.h"
test -f "$prefix/include/quorvelt/ModPrintC.h"
# Only the public headers are installed.
[ "$(find "$prefix/include" -type f | wc -l)" -eq 3 ]
cmake -S "$src/examples/host" -B "$prefix/host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/host" >/dev/null
test -x "$prefix/host/quorvelt-host"
# The same library through pkg-config, from a C program using the C interface.
cat >"$prefix/c.c" <<'C'
#include <quorvelt/ModPrintC.h>
int main(void) { return ModPrint_UltimoErro() ? 0 : 1; }
C
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cc "$prefix/c.c" -o "$prefix/c" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs quorvelt | sed 's/-std=c++20//')
LD_LIBRARY_PATH="$prefix/lib" "$prefix/c"
echo "instalação e exemplo: ok"
