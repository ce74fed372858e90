#!/usr/bin/env bash
# Runs a command inside a network namespace of its own where only loopback exists (`lo` up,
# nothing else: no route off the machine, no name server reachable), so whatever it starts can
# talk only to 127.0.0.0/8 and ::1. Services the command needs (scripts/servicos.sh) must be
# started inside it: loopback ports and abstract Unix sockets belong to the namespace.
#
#   scripts/isolado.sh CMD [ARG...]     exits with CMD's status
#
# Where no such namespace can be made (not root, a container without CAP_SYS_ADMIN, no `ip`)
# it says so on stderr and runs CMD as it is, unless QUORVELT_ISOLADO_EXIGIDO=1 (then it exits
# with 125). Inside, QUORVELT_ISOLADO=1 is set; a nested call runs CMD directly.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "uso: scripts/isolado.sh COMANDO [ARGUMENTO...]" >&2
  exit 2
fi

if [ "${QUORVELT_ISOLADO:-}" = 1 ]; then exec "$@"; fi

# Why no namespace can be made here, or nothing when one can (tried for real, with lo raised).
por_que_nao() {
  if ! command -v unshare >/dev/null 2>&1; then
    echo "falta o unshare (util-linux)"
  elif ! command -v ip >/dev/null 2>&1; then
    echo "falta o ip (iproute2; scripts/setup.sh o instala)"
  elif ! erro=$(unshare --net -- ip link set lo up 2>&1); then
    echo "${erro:-o unshare falhou}"
    if [ "$(id -u)" -ne 0 ]; then
      echo "(é preciso ser root)"
    else
      echo "(faltam CAP_SYS_ADMIN e CAP_NET_ADMIN: um contêiner que não as dá?)"
    fi
  fi
  return 0
}

motivo=$(por_que_nao)
if [ -n "$motivo" ]; then
  motivo=${motivo//$'\n'/ }
  if [ "${QUORVELT_ISOLADO_EXIGIDO:-}" = 1 ]; then
    echo "isolado: não foi possível criar uma rede só de loopback: $motivo" >&2
    exit 125
  fi
  echo "isolado: não foi possível criar uma rede só de loopback: $motivo; rodando sem isolamento" >&2
  exec "$@"
fi

export QUORVELT_ISOLADO=1
# The shell inside raises lo and becomes the command, so its status is the command's.
exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' isolado "$@"
