#!/usr/bin/env bash
# Sets up the machine, builds, starts the services the tests use (Xvfb, a private cupsd) and
# runs every test: once as built, once under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, the host-thread tests once more under ThreadSanitizer, then a short soak (several
# processes printing and saving at once), a short run of every fuzz target, then the Debian
# packages (built, checked with lintian, installed on a throwaway Debian 12 root). The services
# are stopped by process id.
#
# The test runs and the soak run where only loopback exists (scripts/isolado.sh), with their
# services started there: a test that reached past the machine fails instead of passing here
# and failing elsewhere. The set-up, the builds and the packages' proof stay outside (they need
# the Debian mirror).
#
# The packages and the fuzz targets build and run beside the rest, at the lowest priority: they
# share nothing with the tests, and most of their time is spent waiting (lintian, apt in the
# root) or when the tests leave the processors idle. Their output follows the rest, and each
# step's time closes the run.
#
#   JOBS           processors the builds and test runs use (default: all of them)
#   FUZZ_SECONDS   seconds each fuzz target runs (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS=${JOBS:-$(nproc)}

# etapa NAME: closes the step before (its time goes to $registros/tempos) and announces the next.
etapa() {
  [ -z "${atual:-}" ] || echo "$atual $((SECONDS - marca)) s" >>"$registros/tempos"
  atual=$1
  marca=$SECONDS
  [ -z "$atual" ] || echo "== $atual"
}

# A step in the background, at the lowest priority; its log and status wait in $registros.
fundo() { # NAME COMMAND...
  local nome=$1
  shift
  (
    comeco=$SECONDS
    rc=0
    nice -n 19 "$@" >"$registros/$nome.log" 2>&1 || rc=$?
    echo "$rc $((SECONDS - comeco))" >"$registros/$nome.rc"
  ) &
}
# Shows a background step's log once it ended; fails the run when the step failed. Without a
# PID (a step of the calling process, seen from the namespace) it waits for its status file.
espera_fundo() { # NAME [PID]
  local rc seg
  if [ -n "${2:-}" ]; then
    wait "$2" || true
  else
    while [ ! -f "$registros/$1.rc" ]; do sleep 0.2; done
  fi
  echo "== $1"
  cat "$registros/$1.log"
  read -r rc seg <"$registros/$1.rc" || { rc=1 seg=?; }
  echo "$1 (ao fundo) $seg s" >>"$registros/tempos"
  [ "$rc" -eq 0 ] || { echo "$1: falhou (status $rc)" >&2; exit "$rc"; }
}

# -- The sanitizer trees: scripts/test.sh --compila-sanitizadores ------------------------------
if [ "${1:-}" = --compila-sanitizadores ]; then
  BUILD_DIR=build-asan ./scripts/build.sh -DQUORVELT_SANITIZE=ON -DQUORVELT_BENCH=OFF
  # Under ThreadSanitizer only the thread tests and the journal's same-key race run, so only
  # their programs (and what they load) are built.
  if [ ! -f build-tsan/build.ninja ]; then
    cmake -S . -B build-tsan -G Ninja -DQUORVELT_TSAN=ON -DQUORVELT_BENCH=OFF >/dev/null
  fi
  cmake --build build-tsan -j "$JOBS" --target app_Threads_test app_DiarioConcorrente_test quorvelt_diario
  exit 0
fi

# -- The test runs, inside the namespace: scripts/test.sh --testes REGISTROS -------------------
if [ "${1:-}" = --testes ]; then
  registros=$2
  source scripts/servicos.sh
  trap para_servicos EXIT
  unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST
  inicia_xvfb
  inicia_cupsd
  inicia_mosquitto
  etapa "testes"
  ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600 | tee "$registros/normal.log"
  etapa "espera das compilações sob os sanitizadores"
  espera_fundo compilacoes
  etapa "testes sob os sanitizadores"
  # The leak checker does not follow the thread-local blocks of libraries mapped after threads
  # exist (Qt Core comes with the gui module, after Qt's own threads started): it misread them
  # and crashed at the dialog process's exit, about one exit in three on a loaded machine.
  # Everything it scans besides (stacks, static thread-locals, globals, the heap) is unchanged.
  sob_asan() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
      ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900 "$@"
  }
  if ! sob_asan | tee "$registros/asan.log"; then
    # Should LeakSanitizer's own stop-the-world tracer still crash at a Qt program's exit
    # ("Tracer caught signal"): nothing leaked, no check failed. Only when every failed test
    # shows that crash, and the log holds no leak, no sanitizer error and no other crash, are
    # the failed tests run again, once, under the same sanitizers.
    falhos=$(grep -cE '^[[:space:]]+[0-9]+ - .*\((Failed|Subprocess aborted|SEGFAULT|Timeout|Exception|Child aborted)\)' \
      "$registros/asan.log" || true)
    quedas=$(grep -c 'Tracer caught signal' "$registros/asan.log" || true)
    if [ "$falhos" -gt 0 ] && [ "$quedas" -ge "$falhos" ] &&
      ! grep -qE 'detected memory leaks|ERROR: AddressSanitizer|runtime error:' "$registros/asan.log"; then
      echo "== o rastreador do LeakSanitizer caiu ao fim de $falhos teste(s), sem vazamento: de novo, uma vez"
      sob_asan --rerun-failed | tee "$registros/asan-de-novo.log"
    else
      exit 1
    fi
  fi
  etapa "threads sob o ThreadSanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 900 -R '^((CartoesECaixinhas/)?Threads|DiarioConcorrente)' \
    | tee "$registros/tsan.log"
  etapa "soak (curto)"
  tests/soak/soak.sh | tee "$registros/soak.log"
  etapa ""
  exit 0
fi

registros=$(mktemp -d)
inicio=$SECONDS

# On any way out the steps in the background are waited for (the packages' proof unmounts its
# root as it ends; it is not cut short).
limpa() {
  wait
  rm -rf "$registros"
}
trap limpa EXIT

etapa "preparação"
./scripts/setup.sh
fundo pacotes ./scripts/pacotes.sh
pid_pacotes=$!

etapa "compilação"
./scripts/build.sh
etapa ""
# The sanitizer trees build while the first test run waits on its devices (it takes little
# processor): the tests keep the processors they need, the builds take what is left.
fundo compilacoes ./scripts/test.sh --compila-sanitizadores
# The fuzz targets once the sanitizer trees are built, so they take no processor from them.
# A fixed seed: the gate replays the same short search each time; longer runs of
# scripts/fuzz.sh with no seed are where new inputs are found.
(
  while [ ! -f "$registros/compilacoes.rc" ]; do sleep 0.5; done
  FUZZ_SEED=${FUZZ_SEED:-1} fundo fuzz ./scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
  wait
) &
pid_fuzz=$!

scripts/isolado.sh scripts/test.sh --testes "$registros"

espera_fundo fuzz "$pid_fuzz"
espera_fundo pacotes "$pid_pacotes"

# One closing line for the three runs, the soak, the fuzz targets and the packages.
total=0
for log in "$registros/normal.log" "$registros/asan.log" "$registros/tsan.log"; do
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  total=$((total + ${n:-0}))
done
# A sanitizer run whose tracer crashes were run again: its tests, all of which passed in the end.
if [ -f "$registros/asan-de-novo.log" ]; then
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$registros/asan.log" | tail -1)
  total=$((total + ${n:-0}))
fi
soak=$(grep -c '^soak: ok;' "$registros/soak.log" || true)
alvos=$(grep -c ': [0-9]*s ok;' "$registros/fuzz.log" || true)
pacotes=$(grep -c '^pacotes: ok' "$registros/pacotes.log" || true)
resumo=
while IFS= read -r t; do resumo+="$t; "; done <"$registros/tempos"
echo "tempos: ${resumo}total $((SECONDS - inicio)) s (JOBS=$JOBS)"
echo "testes: $((total + soak + alvos + pacotes)) passed, 0 failed"
