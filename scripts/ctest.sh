#!/usr/bin/env bash
# Runs the tests of one build tree (build/, or $BUILD_DIR) as the gate runs them, where only
# loopback exists and with the services they use, without the sanitizer runs, the soak, the
# fuzz targets or the packages: the quick loop while working. Extra arguments go to ctest
# (-R REGEX, -L LABEL, ...).
#
#   scripts/ctest.sh [CTEST_ARG...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --dentro ]; then
  # The web example's packages come from the registry: before the namespace.
  scripts/npm.sh || echo "ctest: sem os pacotes npm do exemplo web" >&2
  exec scripts/isolado.sh "$0" --dentro "$@"
fi
shift
source scripts/servicos.sh
trap para_servicos EXIT
unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST
inicia_xvfb
inicia_cupsd
inicia_mosquitto
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600 "$@"
