# Services the tests use (Xvfb, a private cupsd, a private MQTT broker), started for one run and
# stopped by process id. Sourced by test.sh and ctest.sh.

SERVICOS_PIDS=()

inicia_xvfb() {
  # The server picks a free display itself and writes its number once it takes connections, so
  # two runs started together never share one.
  local numero
  numero=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numero" >/dev/null 2>&1 &
  local pid=$!
  SERVICOS_PIDS+=("$pid")
  local fim=$((SECONDS + 60))
  while ! grep -q '^[0-9][0-9]*$' "$numero" && [ "$SECONDS" -lt "$fim" ] &&
    kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
  done
  # Exported, not set as DISPLAY: the tests run as on a machine with no display, and those that
  # drive a window start a server of their own.
  if grep -q '^[0-9][0-9]*$' "$numero"; then
    export QUORVELT_TEST_DISPLAY=":$(cat "$numero")"
  else
    echo "servicos: o Xvfb não iniciou" >&2
  fi
  rm -f "$numero"
}

inicia_cupsd() {
  local script
  script="$(dirname "${BASH_SOURCE[0]}")/../tests/cups/cupsd-privado.sh"
  if [ -x "$script" ]; then
    # Prints the variables the CUPS tests read, and the server's process id.
    eval "$("$script" start)"
    CUPSD_SCRIPT=$script
  fi
  return 0
}

inicia_mosquitto() {
  local script
  script="$(dirname "${BASH_SOURCE[0]}")/../tests/mqtt/mosquitto-privado.sh"
  if [ -x "$script" ]; then
    # Prints the variables the web agent's tests read, and the broker's process id.
    eval "$("$script" start)"
    MOSQUITTO_SCRIPT=$script
  fi
  return 0
}

para_servicos() {
  local pid
  for pid in "${SERVICOS_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${SERVICOS_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  SERVICOS_PIDS=()
  # The cupsd is no child of this shell: the script waits (bounded) for it to be gone before
  # removing its directory.
  if [ -n "${CUPSD_SCRIPT:-}" ] && [ -n "${QUORVELT_TEST_CUPSD_PID:-}" ]; then
    "$CUPSD_SCRIPT" stop || true
  fi
  unset QUORVELT_TEST_CUPSD_PID QUORVELT_TEST_CUPS_DIR
  if [ -n "${MOSQUITTO_SCRIPT:-}" ] && [ -n "${QUORVELT_TEST_MQTT_PID:-}" ]; then
    "$MOSQUITTO_SCRIPT" stop || true
  fi
  unset QUORVELT_TEST_MQTT_PID QUORVELT_TEST_MQTT_DIR
}
