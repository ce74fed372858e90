#!/usr/bin/env bash
# A private MQTT broker (Debian's mosquitto) for the web agent's tests, on loopback only: a plain
# TCP listener, a WebSocket one (the web page's) and a TLS one whose certificate is signed by a
# certificate authority made for the run; no anonymous client, a password file and an ACL in
# which a station reads only its jobs and answers and writes only its results, status and
# questions.
#   mosquitto-privado.sh start [N]   starts it (N stations "balcao01".."balcaoNN", default 20) and
#                                    prints the shell `export` lines the tests read
#   mosquitto-privado.sh reinicia    starts the instance of QUORVELT_TEST_MQTT_DIR again, on the
#                                    same ports and with the messages it kept; prints its pid
#   mosquitto-privado.sh stop        stops the instance named by QUORVELT_TEST_MQTT_PID / _DIR
# Users: each station by its name (password in $DIR/senhas/estacao); "servidor", the salon's
# server, publishes jobs and answers to every station and reads what they publish
# ($DIR/senhas/servidor); "vizinho" may publish jobs too (a neighbour salon's server, whose
# jobs the stations' keys refuse). Prefix "quorvelt".
set -euo pipefail

terminou() {
  local estado
  kill -0 "$1" 2>/dev/null || return 0
  estado=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
  [ "${estado:0:1}" = Z ]
}

espera_fim() {
  local fim=$((SECONDS + $2))
  until terminou "$1"; do
    [ "$SECONDS" -lt "$fim" ] || return 1
    sleep 0.05
  done
}

porta_livre() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}

# Starts the broker of directory $1 in the background and waits for its TCP listener.
sobe() {
  local d=$1 porta
  porta=$(cat "$d/porta")
  # Its own session, so the test's signals to its group never reach it by accident.
  setsid mosquitto -c "$d/mosquitto.conf" >>"$d/mosquitto.log" 2>&1 </dev/null &
  local pid=$!
  local fim=$((SECONDS + 30))
  until (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; do
    if terminou "$pid" || [ "$SECONDS" -ge "$fim" ]; then
      echo "mosquitto-privado: o mosquitto não iniciou:" >&2
      tail -5 "$d/mosquitto.log" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
  echo "$pid" >"$d/pid"
  echo "$pid"
}

inicia() {
  local n=${1:-20}
  command -v mosquitto >/dev/null || { echo "mosquitto-privado: mosquitto não instalado" >&2; exit 0; }
  local d
  d=$(mktemp -d /tmp/quorvelt-mqtt.XXXXXX)
  chmod 755 "$d"
  mkdir -p "$d/senhas" "$d/dados" "$d/tls"

  # The run's certificate authority and the broker's certificate for 127.0.0.1 and localhost.
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvelt teste AC" \
    -keyout "$d/tls/ca.key" -out "$d/tls/ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$d/tls/servidor.key" -out "$d/tls/servidor.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$d/tls/ext"
  openssl x509 -req -in "$d/tls/servidor.csr" -CA "$d/tls/ca.crt" -CAkey "$d/tls/ca.key" \
    -CAcreateserial -days 2 -extfile "$d/tls/ext" -out "$d/tls/servidor.crt" 2>/dev/null
  # Another authority, which signed nothing the broker shows: a client trusting it must refuse.
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Outra AC" \
    -keyout "$d/tls/outra.key" -out "$d/tls/outra.crt" 2>/dev/null

  printf 'segredo-estacao\n' >"$d/senhas/estacao"
  printf 'segredo-servidor\n' >"$d/senhas/servidor"
  printf 'segredo-vizinho\n' >"$d/senhas/vizinho"
  chmod 600 "$d/senhas/"*
  : >"$d/passwd"
  local i nome
  for i in $(seq 1 "$n"); do
    nome=$(printf 'balcao%02d' "$i")
    echo "$nome:segredo-estacao" >>"$d/passwd"
  done
  echo "servidor:segredo-servidor" >>"$d/passwd"
  echo "vizinho:segredo-vizinho" >>"$d/passwd"
  mosquitto_passwd -U "$d/passwd"

  cat >"$d/acl" <<'EOA'
# The salon's server: jobs and answers to every station; every station's results, status and
# questions.
user servidor
topic write quorvelt/+/trabalhos
topic write quorvelt/+/respostas
topic read quorvelt/+/resultados
topic read quorvelt/+/estado
topic read quorvelt/+/perguntas

# A neighbour salon's server that can publish jobs (the stations' keys refuse them).
user vizinho
topic write quorvelt/+/trabalhos
topic read quorvelt/+/resultados

# Each station, logged in by its own name: its jobs and answers in, its results, status and
# questions out; nothing of another station.
pattern read quorvelt/%u/trabalhos
pattern read quorvelt/%u/respostas
pattern write quorvelt/%u/resultados
pattern write quorvelt/%u/estado
pattern write quorvelt/%u/perguntas
EOA

  # A free port may be taken by another program before the broker binds it: new ports, again.
  local pid="" porta ws tls tentativa
  for tentativa in 1 2 3 4 5; do
    porta=$(porta_livre)
    ws=$(porta_livre)
    while [ "$ws" = "$porta" ]; do ws=$(porta_livre); done
    tls=$(porta_livre)
    while [ "$tls" = "$porta" ] || [ "$tls" = "$ws" ]; do tls=$(porta_livre); done
    echo "$porta" >"$d/porta"
    cat >"$d/mosquitto.conf" <<EOC
per_listener_settings false
allow_anonymous false
password_file $d/passwd
acl_file $d/acl
persistence true
persistence_location $d/dados/
autosave_on_changes true
autosave_interval 1
max_queued_messages 0
set_tcp_nodelay true
log_dest stderr
log_type error
log_type warning
listener $porta 127.0.0.1
listener $ws 127.0.0.1
protocol websockets
listener $tls 127.0.0.1
cafile $d/tls/ca.crt
certfile $d/tls/servidor.crt
keyfile $d/tls/servidor.key
EOC
    # Run as root, the broker becomes the user "mosquitto": its files must be its own.
    if [ "$(id -u)" -eq 0 ] && id mosquitto >/dev/null 2>&1; then
      chown -R mosquitto "$d/dados" "$d/tls" "$d/passwd" "$d/acl"
      chmod 644 "$d/tls/ca.crt" "$d/tls/outra.crt"
      touch "$d/mosquitto.log"
    fi
    if pid=$(sobe "$d"); then break; fi
    pid=""
  done
  if [ -z "$pid" ]; then
    rm -rf "$d"
    exit 1
  fi
  echo "export QUORVELT_TEST_MQTT_PID=$pid"
  echo "export QUORVELT_TEST_MQTT_DIR=$d"
  echo "export QUORVELT_TEST_MQTT_PORTA=$porta"
  echo "export QUORVELT_TEST_MQTT_PORTA_WS=$ws"
  echo "export QUORVELT_TEST_MQTT_PORTA_TLS=$tls"
}

reinicia() {
  local d=${QUORVELT_TEST_MQTT_DIR:?}
  sobe "$d"
}

para() {
  local pid=${QUORVELT_TEST_MQTT_PID:-} d=${QUORVELT_TEST_MQTT_DIR:-}
  [ -n "$d" ] && [ -f "$d/pid" ] && pid=$(cat "$d/pid")
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    if ! espera_fim "$pid" 30; then
      kill -KILL "$pid" 2>/dev/null || true
      espera_fim "$pid" 10 || echo "mosquitto-privado: o mosquitto $pid não terminou" >&2
    fi
  fi
  if [ -n "$d" ] && [ -f "$d/mosquitto.conf" ]; then rm -rf "$d"; fi
}

case "${1:-}" in
  start) inicia "${2:-}" ;;
  reinicia) reinicia ;;
  stop) para ;;
  *)
    echo "uso: mosquitto-privado.sh start [N] | reinicia | stop" >&2
    exit 2
    ;;
esac
