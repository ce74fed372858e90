#!/usr/bin/env bash
# Installs the web example's npm packages (examples/package-lock.json, the MQTT client of its
# page) with `npm ci`, when they are missing or older than the lock file. Run before the tests,
# outside the loopback-only namespace (the registry is not on loopback).
set -euo pipefail
cd "$(dirname "$0")/../examples"
if [ -f node_modules/.package-lock.json ] && [ node_modules/.package-lock.json -nt package-lock.json ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm: não instalado (scripts/setup.sh o instala)" >&2
  exit 1
fi
npm ci --no-audit --no-fund --loglevel=error >/dev/null
