#!/usr/bin/env bash
# Sets up the machine, builds, starts the services the tests use (Xvfb, a private cupsd) and
# runs every test; the services are stopped by process id at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh

source scripts/servicos.sh
trap para_servicos EXIT
unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST
inicia_xvfb
inicia_cupsd

ctest --test-dir build --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
