#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job: every document of the component on
# folder printers, a stand-in COM1 and LPT1, under DIR (default ./demo).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh >/dev/null
exec ./build/modprint demo "${1:-demo}"
