#!/usr/bin/env bash
# The shared library's binary interface, held against the baseline kept in abi/ (one file, named
# after the library's SONAME, written by abidw from the public headers' view of the library).
#
#   scripts/abi.sh verifica [BUILD_DIR]  fails when the built library breaks the baseline's
#                                        interface, or when the baseline is not that of the built
#                                        SONAME
#   scripts/abi.sh grava [BUILD_DIR]     writes the baseline from the built library; refused for a
#                                        change that breaks hosts until the SONAME is raised (the
#                                        project's major version), so both change together
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
modo=${1:-verifica}
build=$(realpath "${2:-$raiz/build}")
biblioteca=$(realpath "$build/libquorvelt.so")
cabecalhos=$raiz/include/quorvelt

soname=$(readelf -d "$biblioteca" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ -n "$soname" ] || { echo "abi: $biblioteca não tem SONAME" >&2; exit 1; }
base=$raiz/abi/$soname.abi

# The private node (cmake/quorvelt.map) is for the library's own modules and programs: no host
# links against it, so it is no part of the interface held here.
privado=$(mktemp)
trap 'rm -f "$privado"' EXIT
printf '[suppress_function]\n  symbol_version = QUORVELT_PRIVADO\n[suppress_variable]\n  symbol_version = QUORVELT_PRIVADO\n' >"$privado"

# Only what the public headers declare, as the library exports it.
vista=(--headers-dir "$cabecalhos" --drop-private-types --exported-interfaces-only
  --suppressions "$privado")

# abidiff's status is a set of bits: 1 error, 2 usage error, 4 a change, 8 a change that breaks
# hosts (a symbol removed). A change of a type behind a function (a member added to a structure
# returned by value) sets only bit 4, as an addition does; so bit 4 counts as breaking unless the
# report lists additions alone. The baseline already holds the public headers' view only.
# Prints 0 (same), 1 (additions only), 2 (breaks hosts) or 3 (abidiff failed).
compara() {
  local s=0
  abidiff --no-default-suppression --exported-interfaces-only --suppressions "$privado" \
    "$1" "$biblioteca" >"$2" || s=$?
  if (((s & 3) != 0)); then
    echo 3
  elif (((s & 8) != 0)) || grep -qE '[1-9][0-9]* (Removed|Changed)' "$2"; then
    echo 2
  elif (((s & 4) != 0)); then
    echo 1
  else
    echo 0
  fi
}

relatorio=$(mktemp)
trap 'rm -f "$relatorio" "$privado"' EXIT
case "$modo" in
  verifica)
    bases=("$raiz"/abi/*.abi)
    if [ ! -f "$base" ]; then
      echo "abi: a biblioteca tem o SONAME $soname, mas a base em abi/ é ${bases[*]##*/}:" \
        "grave a base nova com scripts/abi.sh grava e apague a antiga" >&2
      exit 1
    fi
    [ "${#bases[@]}" -eq 1 ] || { echo "abi: uma base só em abi/: ${bases[*]##*/}" >&2; exit 1; }
    gravado=$(sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$base")
    [ "$gravado" = "$soname" ] || {
      echo "abi: $base foi gravada para $gravado, a biblioteca é $soname" >&2
      exit 1
    }
    # Every symbol of the baseline is still the hosts': exported in the public node, not moved
    # to the private one (which the comparison below leaves out).
    publicos=$(readelf --dyn-syms -W "$biblioteca" | awk '$7 != "UND" {print $8}' |
      sed -n 's/@@QUORVELT_1$//p' | sort)
    fora=$(grep -o "<elf-symbol name='[^']*'" "$base" | sed "s/<elf-symbol name='//; s/'$//" |
      sort | comm -23 - <(echo "$publicos"))
    if [ -n "$fora" ]; then
      echo "abi: símbolos da base fora do nó público QUORVELT_1 (cmake/quorvelt.map):" $fora >&2
      exit 1
    fi
    s=$(compara "$base" "$relatorio")
    case "$s" in
      3)
        cat "$relatorio" >&2
        echo "abi: abidiff falhou" >&2
        exit 1
        ;;
      2)
        cat "$relatorio" >&2
        echo "abi: mudança incompatível com $soname: mude a versão maior do projeto (o SONAME) e" \
          "grave a base nova com scripts/abi.sh grava" >&2
        exit 1
        ;;
      1)
        cat "$relatorio"
        echo "abi: só acréscimos a $soname; atualize a base com scripts/abi.sh grava"
        ;;
    esac
    echo "abi: $soname compatível com a base"
    ;;
  grava)
    if [ -f "$base" ]; then
      s=$(compara "$base" "$relatorio")
      if [ "$s" -ge 2 ]; then
        cat "$relatorio" >&2
        echo "abi: a base de $soname não é regravada para uma mudança incompatível:" \
          "mude antes a versão maior do projeto" >&2
        exit 1
      fi
    fi
    mkdir -p "$raiz/abi"
    abidw "${vista[@]}" --no-corpus-path --no-comp-dir-path --no-show-locs --drop-undefined-syms \
      --no-elf-needed --out-file "$base" "$biblioteca"
    # abidw takes no suppression by symbol version: the private node's symbols (no host links
    # them) leave the baseline here.
    sed -i "/<elf-symbol [^>]*version='QUORVELT_PRIVADO'/d" "$base"
    echo "abi: base gravada em abi/$soname.abi"
    ;;
  *)
    echo "uso: scripts/abi.sh verifica|grava [BUILD_DIR]" >&2
    exit 2
    ;;
esac
