#!/usr/bin/env bash
# The journal's crash tests at length: modprint killed (SIGKILL) at random moments of a serial
# tip-slip batch, a serial check, a CUPS tip-slip batch and a PPLA card, RUNS times each
# (default 100: 400 kills), with a new seed unless QUORVELT_SEMENTE is set (the seed is printed,
# so a failure can be replayed). The gate runs 25 of each with a fixed seed. Runs where only
# loopback exists, as the gate does; needs the build tree (build/, or $BUILD_DIR).
#
#   scripts/mortes.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --dentro ]; then
  exec scripts/isolado.sh "$0" --dentro "$@"
fi
shift
export QUORVELT_MORTES=${1:-100}
export QUORVELT_SEMENTE=${QUORVELT_SEMENTE:-$(( $(date +%s) % 1000000 ))}
echo "mortes: $QUORVELT_MORTES vezes cada documento, semente $QUORVELT_SEMENTE" >&2
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -R '^Mortes\.' --timeout 3600 -j 4
