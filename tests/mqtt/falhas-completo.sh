#!/usr/bin/env bash
# The web agent's fault run at full size, 20 stations and 1 000 jobs (the gate runs a smaller
# one): the broker and agents killed and started again mid-run, every job one result, no
# document twice. Run from the repository after a build:
#   tests/mqtt/falhas-completo.sh [ESTACOES [TRABALHOS [PROTOCOLO]]]   default 20 1000 311 (or 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
QUORVELT_FALHAS_AGENTE="${1:-20} ${2:-1000} ${3:-311}" exec scripts/isolado.sh \
  "${BUILD_DIR:-build}/mqtt_Falhas_test" --gtest_filter='FalhasDoAgente.*'
