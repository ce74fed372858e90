# Services the tests use, started for one run and stopped by process id. Sourced by test.sh.

SERVICOS_PIDS=()

inicia_xvfb() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  SERVICOS_PIDS+=($!)
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    sleep 0.05
  done
  # Only the tests that drive a window use it; the rest run as on a machine with no display.
  export QUORVELT_TEST_DISPLAY=":$n"
}

inicia_cupsd() {
  local script
  script="$(dirname "${BASH_SOURCE[0]}")/../tests/cups/cupsd-privado.sh"
  if [ -x "$script" ]; then
    # Prints the variables the CUPS tests read, and the server's process id.
    eval "$("$script" start)"
    [ -n "${QUORVELT_TEST_CUPSD_PID:-}" ] && SERVICOS_PIDS+=("$QUORVELT_TEST_CUPSD_PID")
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
  if [ -n "${QUORVELT_TEST_CUPS_DIR:-}" ]; then rm -rf "$QUORVELT_TEST_CUPS_DIR"; fi
}
