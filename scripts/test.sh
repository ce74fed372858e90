#!/usr/bin/env bash
# Sets up the machine, builds, starts the services the tests use (Xvfb, a private cupsd) and
# runs every test: once as built, once under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, then a short run of every fuzz target. The services are stopped by process id.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
BUILD_DIR=build-asan ./scripts/build.sh -DQUORVELT_SANITIZE=ON -DQUORVELT_BENCH=OFF

source scripts/servicos.sh
trap para_servicos EXIT
unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST
inicia_xvfb
inicia_cupsd

JOBS=${JOBS:-$(nproc)}
echo "== testes"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600
echo "== testes sob os sanitizadores"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900
echo "== fuzz (curto)"
./scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
