#!/usr/bin/env bash
# Runs an example host as a service would: no display, no terminal (a session of its own, stdin
# from /dev/null, stderr to a file), a settings file and folder printers in a private directory.
# The host answers the boxes itself: the start-up question and the check's prompt reach it and
# nothing reaches the console; the check and the card are on their printers afterwards.
#   exemplos.sh COMMAND [ARGS...]
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
imp=$dir/impressoras
mkdir -p "$imp/ImpChq" "$imp/Laser"
echo Laser >"$imp/default"
cat >"$dir/quorvelt.ini" <<INI
[Sistema]
Impressoras=$imp
[Impressora]
Cheque=1
[ImpCart]
Tipo=3
INI

falha() {
  echo "exemplo ($1): $2" >&2
  echo "--- saída" >&2
  cat "$dir/saida" >&2
  echo "--- erros" >&2
  cat "$dir/erros" >&2
  exit 1
}

status=0
env -u DISPLAY -u WAYLAND_DISPLAY QUORVELT_CONFIG="$dir/quorvelt.ini" \
  setsid "$@" </dev/null >"$dir/saida" 2>"$dir/erros" || status=$?
[ "$status" -eq 0 ] || falha "$*" "saiu com $status"

esperadas=(
  "[?] Emite impressão de caixinha ? -> Sim"
  "[OK] Coloque o cheque numero [000123] impressora, e pressione OK"
  "mSubImprimeCheque: True"
  "mSubImprimeCarteirinha: True"
  "caixas: 2"
)
for linha in "${esperadas[@]}"; do
  grep -qxF -- "$linha" "$dir/saida" || falha "$*" "falta a linha: $linha"
done
# Nothing for the operator went to the console.
for texto in "Emite impressão" "Coloque o cheque"; do
  if grep -qF -- "$texto" "$dir/erros"; then falha "$*" "\"$texto\" no console"; fi
done
grep -qxF "FlaCaixinha=S" "$dir/quorvelt.ini" || falha "$*" "a resposta não foi gravada"
cheque=$(pdftotext -raw "$imp/ImpChq/0001.pdf" -) || falha "$*" "o cheque não foi impresso"
grep -qF "SALÃO BELA VISTA LTDA" <<<"$cheque" || falha "$*" "o cheque não traz o favorecido"
cartao=$(pdftotext -raw "$imp/Laser/0001.pdf" -) || falha "$*" "a carteirinha não foi impressa"
grep -qF "Ana Maria" <<<"$cartao" || falha "$*" "a carteirinha não traz o nome"
echo "exemplo ($(basename "$1")): ok"
