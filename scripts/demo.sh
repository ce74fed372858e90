#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh >/dev/null
dir=${1:-demo}
mkdir -p "$dir"
QUORVELT_CONFIG="$dir/quorvelt.ini" ./build/modprint --sim ativo
echo "modprint ativo: controle criado; configurações em $dir/quorvelt.ini"
