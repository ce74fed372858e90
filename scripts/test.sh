#!/usr/bin/env bash
# Sets up the machine, builds, starts the services the tests use (Xvfb, a private cupsd) and
# runs every test: once as built, once under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, the host-thread tests once more under ThreadSanitizer, then a short soak (several
# processes printing and saving at once), a short run of every fuzz target, then the Debian
# packages (built, checked with lintian, installed on a throwaway Debian 12 root). The services
# are stopped by process id.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
BUILD_DIR=build-asan ./scripts/build.sh -DQUORVELT_SANITIZE=ON -DQUORVELT_BENCH=OFF
# Under ThreadSanitizer only the thread tests run, so only their program (and what it loads) is
# built.
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -G Ninja -DQUORVELT_TSAN=ON -DQUORVELT_BENCH=OFF >/dev/null
fi
cmake --build build-tsan -j "${JOBS:-$(nproc)}" --target app_Threads_test

source scripts/servicos.sh
registros=$(mktemp -d)
trap 'para_servicos; rm -rf "$registros"' EXIT
unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST
inicia_xvfb
inicia_cupsd

JOBS=${JOBS:-$(nproc)}
echo "== testes"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600 | tee "$registros/normal.log"
echo "== testes sob os sanitizadores"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900 | tee "$registros/asan.log"
echo "== threads sob o ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 900 -R '^(CartoesECaixinhas/)?Threads' \
  | tee "$registros/tsan.log"
echo "== soak (curto)"
tests/soak/soak.sh | tee "$registros/soak.log"
echo "== fuzz (curto)"
# A fixed seed: the gate replays the same short search each time; longer runs of
# scripts/fuzz.sh with no seed are where new inputs are found.
FUZZ_SEED=${FUZZ_SEED:-1} ./scripts/fuzz.sh "${FUZZ_SECONDS:-10}" | tee "$registros/fuzz.log"
echo "== pacotes Debian"
./scripts/pacotes.sh | tee "$registros/pacotes.log"

# One closing line for the three runs, the soak, the fuzz targets and the packages.
total=0
for log in "$registros/normal.log" "$registros/asan.log" "$registros/tsan.log"; do
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  total=$((total + ${n:-0}))
done
soak=$(grep -c '^soak: ok;' "$registros/soak.log" || true)
alvos=$(grep -c ': [0-9]*s ok;' "$registros/fuzz.log" || true)
pacotes=$(grep -c '^pacotes: ok' "$registros/pacotes.log" || true)
echo "testes: $((total + soak + alvos + pacotes)) passed, 0 failed"
