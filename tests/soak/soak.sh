#!/usr/bin/env bash
# A short soak of the salon's day: several modprint processes print tip-slip batches, checks and
# cards at once on folder printers and on the private cupsd, while others save settings into a
# store that some of the printing processes share. At the end every document must be whole and
# alone (its bytes, or its page's text, exactly those of the same document printed alone), one
# per call that returned True and none for a call that did not, and every saved key still there.
#
#   tests/soak/soak.sh          prints one summary line ("soak: ok; ..." or "soak: FALHOU; ...")
#                               and exits non-zero on any fault
#
# SOAK_SECONDS (default 45) bounds the printing; SOAK_PROCESSOS (default 8) printing processes,
# SOAK_GRAVADORES (default 3) saving ones; MODPRINT (default build/modprint). The private cupsd
# of scripts/servicos.sh is used when its QUORVELT_TEST_CUPS_* variables are set, and started
# (and stopped) here otherwise; with no cupsd at all the soak runs on folder printers only.
# A failed run keeps its files (the directory is named in the summary).
set -uo pipefail

# --- one document, checked against the same document printed alone ---------------------------
# confere REFS DESTINO ARQUIVO: prints "ID DESTINO" for a whole document, "falta: ..." otherwise.
if [ "${1:-}" = confere ]; then
  refs=$2 destino=$3 arq=$4
  export LC_ALL=C
  ref="$refs/${destino//\//-}"
  case "$destino" in
    */ImpChq | */Laser | cups/PDF)
      # A page: a whole PDF whose text is the reference's with this document's identity.
      if [ "$(head -c 5 "$arq")" != "%PDF-" ] || ! tail -c 32 "$arq" | grep -q '%%EOF'; then
        echo "falta: $destino $arq não é um PDF inteiro"
        exit 0
      fi
      texto=$(LC_ALL=C pdftotext -layout "$arq" - 2>/dev/null) || {
        echo "falta: $destino $arq: pdftotext não o lê"
        exit 0
      }
      ids=$(grep -o 'w[0-9][0-9]r[0-9]\{5\}' <<<"$texto" | sort -u)
      ;;
    *)
      texto=""
      ids=$(grep -ao 'w[0-9][0-9]r[0-9]\{5\}' "$arq" | sort -u)
      ;;
  esac
  if [ "$(wc -w <<<"$ids")" -ne 1 ]; then
    echo "falta: $destino $arq traz $(wc -w <<<"$ids") documentos (${ids//$'\n'/ })"
    exit 0
  fi
  # The card's code carries the identity's digits: w01r00007 is 90100007.
  codigo="9${ids:1:2}${ids:4:5}"
  troca=(-e "s/w00r00000/$ids/g" -e "s/90000000/$codigo/g")
  # A slip's date line shows the time of printing: only that differs from the reference.
  hora='s/^.*[0-9]:[0-9][0-9]:[0-9][0-9]/(data e hora)/'
  if [ -n "$texto" ]; then
    cmp -s <(printf '%s\n' "$(sed "${troca[@]}" "$ref")") <(printf '%s\n' "$texto")
  else
    cmp -s <(sed "${troca[@]}" -e "$hora" "$ref") <(sed -e "$hora" "$arq")
  fi || {
    echo "falta: $destino $arq difere do documento impresso sozinho"
    exit 0
  }
  echo "$ids $destino"
  exit 0
fi

cd "$(dirname "$0")/../.."
raiz=$PWD
MODPRINT=${MODPRINT:-$raiz/build/modprint}
SEGUNDOS=${SOAK_SECONDS:-45}
PROCESSOS=${SOAK_PROCESSOS:-8}
GRAVADORES=${SOAK_GRAVADORES:-3}
LIMITE=30
[ -x "$MODPRINT" ] || {
  echo "soak: FALHOU; $MODPRINT não existe (compile antes)"
  exit 1
}
for p in pdftotext cmp; do
  command -v "$p" >/dev/null || {
    echo "soak: FALHOU; falta o programa $p"
    exit 1
  }
done

T=$(mktemp -d /tmp/quorvelt-soak.XXXXXX)
nosso_cupsd=""
termina() {
  local st=$?
  if [ -n "$nosso_cupsd" ]; then para_servicos; fi
  if [ "$st" -eq 0 ]; then rm -rf "$T"; fi
  exit "$st"
}
trap termina EXIT
unset DISPLAY WAYLAND_DISPLAY PRINTER LPDEST CUPS_SERVER QUORVELT_CONFIG

if [ -z "${QUORVELT_TEST_CUPS_SERVER:-}" ]; then
  source "$raiz/scripts/servicos.sh"
  inicia_cupsd
  nosso_cupsd=1
fi
cups=${QUORVELT_TEST_CUPS_SERVER:-}
captura=${QUORVELT_TEST_CUPS_CAPTURA:-}
if [ -n "$cups" ]; then
  # The salon's queues on the test server, beside its "Etiqueta" (raw) and "PDF" (default).
  for fila in "ImpCheque -m raw" "ImpChq -P $QUORVELT_TEST_CUPS_DIR/ppd/pdf.ppd"; do
    lpstat -h "$cups" -v "${fila%% *}" >/dev/null 2>&1 ||
      lpadmin -h "$cups" -p "${fila%% *}" -E -v "captura:/${fila%% *}" ${fila#* } 2>/dev/null
  done
fi

# --- the salon: two folders of printers and the stores ------------------------------------------
# pa: default "Etiquetas" (PPLB cards); pb: default "Laser" (card pages).
for pasta in pa pb ref-pa ref-pb; do
  mkdir -p "$T/$pasta"/{ImpCheque,ImpChq,Etiquetas,Laser}
  touch "$T/$pasta/ImpCheque/raw" "$T/$pasta/Etiquetas/raw"
done
echo Etiquetas >"$T/pa/default"
echo Etiquetas >"$T/ref-pa/default"
echo Laser >"$T/pb/default"
echo Laser >"$T/ref-pb/default"

# Each kind of workstation: where it prints, its card type, and its default printer on CUPS.
declare -A PASTA=([a]=pa [b]=pb [c]="" [d]="") TIPO=([a]=1 [b]=3 [c]=0 [d]=3)
declare -A CARTAO=([a]=pa/Etiquetas [b]=pb/Laser [c]=cups/Etiqueta [d]=cups/PDF)
declare -A PADRAO=([c]=Etiqueta [d]=PDF)
tipos=(a b)
[ -n "$cups" ] && tipos+=(c d)

config() { QUORVELT_CONFIG=$1 "$MODPRINT" config "${@:2}" </dev/null; }
prepara_armazem() { # ARQUIVO TIPO [PASTA]
  local pasta=${3-${PASTA[$2]}}
  config "$1" Salao FlaCaixinha S &&
    config "$1" Impressora Caixinha 1 &&
    config "$1" Impressora Cheque 1 &&
    config "$1" ImpCart Tipo "${TIPO[$2]}" &&
    config "$1" Sistema Impressoras "${pasta:+$T/$pasta}"
}
# The keys every printing store must still hold at the end.
esperado_armazem() { # TIPO [PASTA]
  local pasta=${2-${PASTA[$1]}}
  printf '%s\n' "Salao/FlaCaixinha=S" "Impressora/Caixinha=1" "Impressora/Cheque=1" \
    "ImpCart/Tipo=${TIPO[$1]}" "Sistema/Impressoras=${pasta:+$T/$pasta}"
}

# One call of a workstation: the batch, check or card `n` of process `i`.
chama() { # ARMAZEM TIPO I N -> status; the call's identity and printer go to $T/chamadas
  local armazem=$1 tipo=$2 i=$3 n=$4 id destino st
  local onde=${PASTA[$tipo]:-cups}
  [[ "$armazem" == */ref-* ]] && onde=ref-$onde
  printf -v id 'w%02dr%05d' "$i" "$n"
  local args
  case $((n % 3)) in
    1)
      args=(caixinha "Salão Soak" "${id}s1" 15.50 "Ana $id" "Salão Soak" "${id}s2" 40 "Márcia $id"
        "Salão Soak" "${id}s3" 7.05 "Bia $id")
      destino=ImpCheque
      ;;
    2)
      args=(cheque 1234.56 20270105 "$id" "FAVORECIDO $id LTDA")
      destino=ImpChq
      ;;
    0)
      args=(carteirinha "9${id:1:2}${id:4:5}" "Cliente $id")
      destino=${CARTAO[$tipo]#*/}
      ;;
  esac
  # A call that hangs is cut off, and counts as a fault (status 124).
  local inicio=$EPOCHREALTIME
  env QUORVELT_CONFIG="$armazem" ${cups:+CUPS_SERVER="$cups"} \
    ${PADRAO[$tipo]:+PRINTER="${PADRAO[$tipo]}"} timeout -k 5 "$LIMITE" "$MODPRINT" "${args[@]}" \
    </dev/null >"$T/log/$i" 2>&1
  st=$?
  [ "$st" -ne 0 ] && grep -v '^Coloque o cheque' "$T/log/$i" | head -3 >"$T/falhas/$id"
  [ "$onde" = ref-cups ] && onde=cups
  # The call's duration in ms, for the summary.
  local ms=$(((${EPOCHREALTIME/./} - ${inicio/./}) / 1000))
  echo "$id $st ${onde#ref-}/$destino $ms" >>"$T/chamadas/$i"
  return "$st"
}

agora() { printf '%(%s)T' -1; }

mkdir -p "$T/log" "$T/chamadas" "$T/refs" "$T/gravadas" "$T/falhas"
faltas=()
falta() { faltas+=("$*"); }

# --- references: each document printed alone, with the identity w00r00000 ----------------------
# Jobs are told apart by number: the server may hold older jobs of other runs, and their
# captures. ultimo_job: the highest job number among the captures and the jobs the server
# lists (it lists only the oldest 500 completed ones); capturas N: the whole captures of jobs
# after N; pendentes N: the jobs after N not yet completed.
ultimo_job() {
  { ls "$captura" 2>/dev/null | sed 's/\.bin$//; s/\.tmp$//'; lpstat -h "$cups" -W all -o 2>/dev/null
    lpstat -h "$cups" -o 2>/dev/null; } |
    awk '{ n = $1; sub(/.*-/, "", n); if (n + 0 > m) m = n + 0 } END { print m + 0 }'
}
capturas() {
  ls "$captura" 2>/dev/null | awk -v min="$1" '/\.bin$/ { n = $0; sub(/\.bin$/, "", n); sub(/.*-/, "", n)
    if (n + 0 > min) print }' | sort -t- -k2n
}
pendentes() {
  lpstat -h "$cups" -o 2>/dev/null | awk -v min="$1" '{ n = $1; sub(/.*-/, "", n); if (n + 0 > min) print }'
}
espera_captura() { # FILA: the newest capture of the queue, once whole
  local f i
  for i in $(seq 1 400); do
    f=$(capturas "$antes" | grep "^$1-" | tail -1)
    [ -n "$f" ] && { echo "$captura/$f"; return 0; }
    sleep 0.025
  done
  return 1
}
refs_ok=1
for tipo in "${tipos[@]}"; do
  armazem="$T/ref-$tipo.ini"
  pasta=${PASTA[$tipo]:+ref-${PASTA[$tipo]}}
  prepara_armazem "$armazem" "$tipo" "$pasta" || falta "não foi possível preparar $armazem"
  for n in 1 2 3; do
    [ -n "$cups" ] && antes=$(ultimo_job)
    # Calls 1, 2 and 3 of process 0: a slip batch, a check, a card.
    if ! chama "$armazem" "$tipo" 0 "$n" >/dev/null; then
      falta "referência $tipo/$n falhou: $(tail -3 "$T/log/0")"
      refs_ok=0
      continue
    fi
    destino=$(tail -1 "$T/chamadas/0" | cut -d' ' -f3)
    if [ -n "$pasta" ]; then
      arq=$(ls "$T/$pasta/${destino#*/}"/*.p* 2>/dev/null | tail -1)
    else
      arq=$(espera_captura "${destino#cups/}") || arq=""
    fi
    if [ -z "$arq" ]; then
      falta "referência $tipo/$n não deixou documento"
      refs_ok=0
      continue
    fi
    # The call's identity becomes w00r00000, its card code 90000000.
    id=$(tail -1 "$T/chamadas/0" | cut -d' ' -f1)
    case "$arq" in
      *.pdf | */ImpChq-* | */PDF-*) LC_ALL=C pdftotext -layout "$arq" - 2>/dev/null ;;
      *) cat "$arq" ;;
    esac | LC_ALL=C sed -e "s/$id/w00r00000/g" -e "s/9${id:1:2}${id:4:5}/90000000/g" \
      >"$T/refs/${destino//\//-}"
  done
done
# Raw bytes are the same on a folder printer and on a CUPS raw queue.
if [ -f "$T/refs/cups-ImpCheque" ] && [ -f "$T/refs/pa-ImpCheque" ]; then
  hora='s/^.*[0-9]:[0-9][0-9]:[0-9][0-9]/(data e hora)/'
  cmp -s <(LC_ALL=C sed "$hora" "$T/refs/pa-ImpCheque") <(LC_ALL=C sed "$hora" "$T/refs/cups-ImpCheque") ||
    falta "as caixinhas da pasta e do cupsd diferem"
fi
# Each reference holds its identity (a slip batch all three slips), or nothing could match it.
for ref in "$T"/refs/*; do
  grep -aq w00r00000 "$ref" || falta "a referência $ref não traz o documento"
done
for ref in "$T"/refs/*-ImpCheque; do
  grep -aq w00r00000s3 "$ref" || falta "a referência $ref não traz as três caixinhas"
done
[ ${#faltas[@]} -eq 0 ] || refs_ok=0
rm -f "$T/chamadas/0"
if [ "$refs_ok" -ne 1 ]; then
  printf '%s\n' "${faltas[@]}" >&2
  echo "soak: FALHOU; os documentos de referência não saíram (veja $T)"
  exit 1
fi
[ -n "$cups" ] && antes=$(ultimo_job)

# --- the soak -----------------------------------------------------------------------------------
# Processes of kind a share the store of the savers, those of kind b one of their own; the others
# each have their own.
prepara_armazem "$T/comum.ini" a || falta "não foi possível preparar o armazém comum"
prepara_armazem "$T/b.ini" b || falta "não foi possível preparar o armazém b"
mkdir "$T/enlace" && ln -s ../comum.ini "$T/enlace/comum.ini"
declare -A ARMAZEM_DE
fim=$(($(agora) + SEGUNDOS))
trabalha() { # I TIPO ARMAZEM
  local i=$1 tipo=$2 armazem=$3 n=0
  while [ "$(agora)" -lt "$fim" ]; do
    n=$((n + 1))
    chama "$armazem" "$tipo" "$i" "$n"
  done
}
grava() { # J: distinct keys of saver J in the common store, until the end
  local j=$1 n=0 chave st armazem=$T/comum.ini
  # The first saver reaches the store through a link in another directory.
  [ "$j" = 1 ] && armazem=$T/enlace/comum.ini
  while [ "$(agora)" -lt "$fim" ]; do
    n=$((n + 1))
    printf -v chave 'g%dk%05d' "$j" "$n"
    QUORVELT_CONFIG=$armazem timeout -k 5 "$LIMITE" "$MODPRINT" config Soak "$chave" \
      "valor $j.$n" </dev/null >"$T/log/g$j" 2>&1
    st=$?
    [ "$st" -ne 0 ] && head -3 "$T/log/g$j" >"$T/falhas/$chave"
    echo "Soak/$chave=valor $j.$n $st" >>"$T/gravadas/$j"
  done
}
pids=()
for i in $(seq 1 "$PROCESSOS"); do
  tipo=${tipos[$(((i - 1) % ${#tipos[@]}))]}
  case $tipo in
    a) armazem=$T/comum.ini ;;
    b) armazem=$T/b.ini ;;
    *)
      armazem=$T/p$i.ini
      prepara_armazem "$armazem" "$tipo" || falta "não foi possível preparar $armazem"
      ;;
  esac
  ARMAZEM_DE[$i]=$armazem
  echo "$tipo" >"$T/tipo-$i"
  trabalha "$i" "$tipo" "$armazem" &
  pids+=($!)
done
for j in $(seq 1 "$GRAVADORES"); do
  grava "$j" &
  pids+=($!)
done
wait "${pids[@]}"

# --- the count: calls that returned True, documents found ---------------------------------------
cat "$T"/chamadas/* >"$T/todas" 2>/dev/null
awk '$2 == 0 { print $1, $3 }' "$T/todas" | sort >"$T/esperados"
chamadas=$(wc -l <"$T/todas")
verdadeiras=$(wc -l <"$T/esperados")
while read -r id st destino ms; do
  falta "a chamada $id ($destino, $ms ms) saiu com $st: $(tr '\n' ' ' <"$T/falhas/$id")"
done < <(awk '$2 != 0' "$T/todas" | head -5)
[ "$chamadas" -gt "$verdadeiras" ] &&
  falta "$((chamadas - verdadeiras)) de $chamadas chamadas não devolveram True"

# CUPS prints in the background: wait (bounded) until the server holds no job of ours.
if [ -n "$cups" ]; then
  no_cups=$(grep -c ' cups/' "$T/esperados")
  for _ in $(seq 1 600); do
    novos=$(capturas "$antes" | wc -l)
    [ "$novos" -ge "$no_cups" ] && [ -z "$(pendentes "$antes")" ] && break
    sleep 0.1
  done
  pendentes=$(pendentes "$antes" | wc -l)
  [ "$pendentes" -gt 0 ] && falta "$pendentes jobs ainda no cupsd depois de um minuto"
fi

{
  for pasta in pa pb; do
    for imp in ImpCheque ImpChq Etiquetas Laser; do
      # Hidden files too: a temporary one left behind would be a half document.
      find "$T/$pasta/$imp" -mindepth 1 -maxdepth 1 ! -name raw | sort | while read -r f; do
        echo "$pasta/$imp $f"
      done
    done
  done
  if [ -n "$cups" ]; then
    capturas "$antes" | while read -r f; do
      echo "cups/${f%%-*} $captura/$f"
    done
  fi
} >"$T/documentos"
documentos=$(wc -l <"$T/documentos")
while read -r destino arq; do
  printf '%s\0%s\0' "$destino" "$arq"
done <"$T/documentos" |
  xargs -0 -n 2 -P "$(nproc)" "$raiz/tests/soak/soak.sh" confere "$T/refs" >"$T/conferidos"
grep '^falta: ' "$T/conferidos" | head -10 | while read -r l; do echo "${l#falta: }"; done \
  >"$T/inteiros-faltas"
while read -r l; do falta "$l"; done <"$T/inteiros-faltas"
partidos=$(grep -c '^falta: ' "$T/conferidos")
[ "$partidos" -gt 10 ] && falta "… $partidos documentos partidos ou misturados ao todo"
grep -v '^falta: ' "$T/conferidos" | sort >"$T/achados"
[ "$documentos" -ne "$verdadeiras" ] &&
  falta "$documentos documentos para $verdadeiras chamadas que devolveram True"
while read -r l; do falta "perdido: $l"; done < <(comm -23 "$T/esperados" "$T/achados" | head -5)
while read -r l; do falta "a mais: $l"; done < <(comm -13 "$T/esperados" "$T/achados" | head -5)
perdidos=$(comm -23 "$T/esperados" "$T/achados" | wc -l)
a_mais=$(comm -13 "$T/esperados" "$T/achados" | wc -l)

# --- the stores: every saved key, every printing store's own settings ---------------------------
QUORVELT_CONFIG=$T/comum.ini "$MODPRINT" config </dev/null >"$T/comum.lista" 2>>"$T/log/lista" ||
  falta "o armazém comum não pôde ser lido"
cat "$T"/gravadas/* >"$T/todas-gravadas" 2>/dev/null
gravadas=$(awk '$NF == 0' "$T/todas-gravadas" | wc -l)
nao_gravadas=$(awk '$NF != 0' "$T/todas-gravadas" | wc -l)
if [ "$nao_gravadas" -gt 0 ]; then
  primeira=$(awk '$NF != 0 { sub(/=.*/, ""); sub(/^Soak\//, ""); print; exit }' "$T/todas-gravadas")
  falta "$nao_gravadas gravações falharam, a primeira: $(tr '\n' ' ' <"$T/falhas/$primeira")"
fi
chaves_perdidas=$(awk '$NF == 0' "$T/todas-gravadas" | sed 's/ [0-9]*$//' |
  grep -vxFf "$T/comum.lista" | wc -l)
[ "$chaves_perdidas" -gt 0 ] && falta "$chaves_perdidas chaves gravadas sumiram do armazém comum"
confere_armazem() { # ARQUIVO TIPO
  local lista
  lista=$(QUORVELT_CONFIG=$1 "$MODPRINT" config </dev/null)
  esperado_armazem "$2" | grep -vxF -f <(printf '%s\n' "$lista") | while read -r l; do
    echo "$1 perdeu $l"
  done
}
while read -r l; do falta "$l"; done < <(
  confere_armazem "$T/comum.ini" a
  confere_armazem "$T/b.ini" b
  for i in $(seq 1 "$PROCESSOS"); do
    tipo=$(cat "$T/tipo-$i")
    case $tipo in c | d) confere_armazem "${ARMAZEM_DE[$i]}" "$tipo" ;; esac
  done
)

resumo="$SEGUNDOS s, $PROCESSOS processos imprimindo e $GRAVADORES gravando"
[ -n "$cups" ] || resumo+=" (sem cupsd: só pastas)"
if [ ${#faltas[@]} -eq 0 ]; then
  echo "soak: ok; $resumo; $documentos documentos inteiros para $verdadeiras chamadas" \
    "($(grep -c ' cups/' "$T/esperados") no cupsd), $gravadas chaves gravadas e nenhuma perdida"
  exit 0
fi
printf '  %s\n' "${faltas[@]}" >&2
echo "soak: FALHOU; $resumo; ${#faltas[@]} faltas: $perdidos perdidos, $a_mais a mais," \
  "$partidos partidos, $chaves_perdidas chaves perdidas (veja $T)"
exit 1
