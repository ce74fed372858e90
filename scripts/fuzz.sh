#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for SECONDS (default 60), starting from its corpus in build-fuzz/corpus/NAME and
# the regression cases in fuzz/casos/NAME, which must each pass first. FUZZ_JOBS targets run at
# once (default: half the processors, at most 4), so the whole run takes about
# SECONDS x targets / FUZZ_JOBS. A crash leaves its input in build-fuzz/achados/. FUZZ_SEED
# fixes the mutations' seed, so a run over the same corpus takes the same path; unset, each run
# explores anew.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
./scripts/setup.sh
BUILD_DIR=build-fuzz ./scripts/build.sh -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVELT_FUZZ=ON -DQUORVELT_TESTS=OFF -DQUORVELT_BENCH=OFF -DQUORVELT_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
mkdir -p build-fuzz/achados build-fuzz/resultados
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
semente=()
[ -n "${FUZZ_SEED:-}" ] && semente=(-seed="$FUZZ_SEED")
metade=$(($(nproc) / 2))
FUZZ_JOBS=${FUZZ_JOBS:-$((metade < 1 ? 1 : metade > 4 ? 4 : metade))}

# Runs one target; its verdict goes to build-fuzz/resultados/NAME, its log to NAME.log.
corre() {
  local alvo=$1 nome
  nome=$(basename "$alvo")
  local corpus=build-fuzz/corpus/$nome log=build-fuzz/$nome.log res=build-fuzz/resultados/$nome
  mkdir -p "$corpus"
  local casos=()
  [ -d "fuzz/casos/$nome" ] && casos+=("fuzz/casos/$nome")
  if [ ${#casos[@]} -gt 0 ] && ! "$alvo" "fuzz/casos/$nome"/* >"$log" 2>&1; then
    { echo "$nome: caso de regressão falhou (veja $log)"; tail -20 "$log"; } >"$res"
    return 1
  fi
  if "$alvo" "${semente[@]}" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/achados/"$nome"- "$corpus" "${casos[@]}" >"$log" 2>&1; then
    echo "$nome: ${SECONDS_EACH}s ok; $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1)" >"$res"
  else
    { echo "$nome: FALHOU (veja $log e build-fuzz/achados/)"; tail -20 "$log"; } >"$res"
    return 1
  fi
}

alvos=(build-fuzz/fuzz/*_fuzz)
rm -f build-fuzz/resultados/*
ativos=0
for alvo in "${alvos[@]}"; do
  if [ "$ativos" -ge "$FUZZ_JOBS" ]; then
    wait -n || true
    ativos=$((ativos - 1))
  fi
  corre "$alvo" &
  ativos=$((ativos + 1))
done
wait || true

status=0
for alvo in "${alvos[@]}"; do
  res=build-fuzz/resultados/$(basename "$alvo")
  if [ -f "$res" ]; then cat "$res"; else echo "$(basename "$alvo"): sem resultado"; fi
  grep -q ' ok; ' "$res" 2>/dev/null || status=1
done
exit $status
