#!/usr/bin/env bash
# Installs the npm packages the tests use, at the versions each lock file holds, with `npm ci`
# (again only when a lock file is newer than what is installed):
#   tests/twin/geradores/   two ESC/POS libraries whose streams the twin's tests draw
#   examples/               the MQTT client of the web example's page
# Run by the set-up, outside the loopback-only namespace (the registry is not on loopback).
#
# The demo needs none of it. Off the gate, a machine that cannot reach the npm registry (or does
# not trust the certificate it is shown) still sets up, builds and tests: this says what it could
# not install, and the tests that need it are skipped saying why. The gate (CI=true) demands them.
set -euo pipefail
cd "$(dirname "$0")/.."
falhou=0
for pasta in tests/twin/geradores examples; do
  if [ -f "$pasta/node_modules/.package-lock.json" ] &&
    [ "$pasta/node_modules/.package-lock.json" -nt "$pasta/package-lock.json" ]; then
    continue
  fi
  if ! command -v npm >/dev/null 2>&1; then
    echo "npm: não instalado (scripts/setup.sh o instala); faltam os pacotes de $pasta" >&2
    falhou=1
  elif ! (cd "$pasta" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
    echo "npm: não foi possível instalar os pacotes de $pasta; os testes que os usam serão pulados" >&2
    falhou=1
  fi
done
if [ "$falhou" = 1 ] && [ "${CI:-}" = true ]; then exit 1; fi
exit 0
