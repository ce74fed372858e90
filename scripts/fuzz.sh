#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for SECONDS (default 60), starting from its corpus in fuzz/corpus/NAME and the
# regression cases in fuzz/casos/NAME. A crash leaves its input in build-fuzz/achados/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
./scripts/setup.sh
BUILD_DIR=build-fuzz ./scripts/build.sh -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVELT_FUZZ=ON -DQUORVELT_TESTS=OFF -DQUORVELT_BENCH=OFF -DQUORVELT_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
mkdir -p build-fuzz/achados
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
status=0
for alvo in build-fuzz/fuzz/*_fuzz; do
  nome=$(basename "$alvo")
  corpus=build-fuzz/corpus/$nome
  mkdir -p "$corpus"
  casos=()
  [ -d "fuzz/casos/$nome" ] && casos+=("fuzz/casos/$nome")
  # Regression cases first: each must pass as it is.
  if [ ${#casos[@]} -gt 0 ]; then
    "$alvo" "fuzz/casos/$nome"/* >/dev/null 2>&1 || { echo "$nome: caso de regressão falhou"; status=1; }
  fi
  log=build-fuzz/$nome.log
  if "$alvo" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/achados/"$nome"- "$corpus" "${casos[@]}" >"$log" 2>&1; then
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    linha=$(grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -1)
    echo "$nome: ${SECONDS_EACH}s ok; $linha"
  else
    echo "$nome: FALHOU (veja $log e build-fuzz/achados/)"
    tail -20 "$log"
    status=1
  fi
done
exit $status
