#!/usr/bin/env bash
# A short soak of the salon's day: several modprint processes print tip-slip batches, checks and
# cards at once on folder printers and on the private cupsd, while others save settings into a
# store that some of the printing processes share. At the end every document must be whole and
# alone (its bytes, or its page's text, exactly those of the same document printed alone), one
# per call that returned True and none for a call that did not, and every saved key still there.
# One more process prints its slips and checks on a serial printer behind a device server
# (socket:// on COM1, tests/soak/inunda.py) that talks back without end for the whole soak: its
# documents are held to the same rule, and no call of any process may take more memory than
# SOAK_MEMORIA_MB (default 256; the peak is in the summary).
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
      if [ "$(head -c 5 "$arq")" != "%PDF-" ] || [[ $(tail -c 32 "$arq") != *%%EOF* ]]; then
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
  # The serial printer takes slips and checks: the call's number says which it was asked for
  # (as it does for every process), and the document must be whole as that one.
  if [ "$destino" = com1 ]; then
    case $((10#${ids:4:5} % 3)) in
      1) destino=com1/Caixinha ;;
      2) destino=com1/Cheque ;;
      *)
        echo "falta: $destino $arq traz o cartão $ids, que não vai à porta serial"
        exit 0
        ;;
    esac
    ref="$refs/${destino//\//-}"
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
MEMORIA_MB=${SOAK_MEMORIA_MB:-256}
LIMITE=30
# The system's interpreter itself, not a wrapper that would run it as a child: the device is
# stopped by its own process id.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=$(command -v python3)
[ -x "$MODPRINT" ] || {
  echo "soak: FALHOU; $MODPRINT não existe (compile antes)"
  exit 1
}
for p in pdftotext cmp /usr/bin/time "${PYTHON:-python3}"; do
  command -v "$p" >/dev/null || {
    echo "soak: FALHOU; falta o programa $p"
    exit 1
  }
done

T=$(mktemp -d /tmp/quorvelt-soak.XXXXXX)
nosso_cupsd=""
aparelhos=()
para_aparelhos() {
  local pid
  for pid in "${aparelhos[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${aparelhos[@]}"; do wait "$pid" 2>/dev/null; done
  aparelhos=()
}
termina() {
  local st=$?
  para_aparelhos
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

# The serial printers behind a device server: com1 talks back without end, ref-com1 (for the
# documents printed alone) says nothing. Each connection is one document, kept in the folder.
inicia_aparelho() { # NOME [--quieto]: its address in $T/NOME.porta
  "$PYTHON" "$raiz/tests/soak/inunda.py" "$T/$1" "$T/$1.porta" "${@:2}" >"$T/$1.resumo" \
    2>"$T/log/$1" &
  aparelhos+=($!)
  local i
  for i in $(seq 1 200); do
    [ -s "$T/$1.porta" ] && return 0
    kill -0 "$!" 2>/dev/null || break
    sleep 0.025
  done
  echo "soak: FALHOU; o aparelho $1 não começou a ouvir: $(head -3 "$T/log/$1")"
  exit 1
}
mkdir -p "$T/log"
inicia_aparelho com1
inicia_aparelho ref-com1 --quieto
pid_inunda=${aparelhos[0]}

# Each kind of workstation: where it prints, its card type, and its default printer on CUPS.
# Kind e prints only on COM1 (slips and checks), so its every call meets the flood.
declare -A PASTA=([a]=pa [b]=pb [c]="" [d]="" [e]=pa) TIPO=([a]=1 [b]=3 [c]=0 [d]=3 [e]=1)
declare -A CARTAO=([a]=pa/Etiquetas [b]=pb/Laser [c]=cups/Etiqueta [d]=cups/PDF)
declare -A PADRAO=([c]=Etiqueta [d]=PDF)
tipos=(a b)
[ -n "$cups" ] && tipos+=(c d)

config() { QUORVELT_CONFIG=$1 "$MODPRINT" config "${@:2}" </dev/null; }
prepara_armazem() { # ARQUIVO TIPO [PASTA]
  local pasta=${3-${PASTA[$2]}} l
  # Kind e's port: the flooding device, or the quiet one for the documents printed alone.
  local aparelho=com1
  [[ "$1" == */ref-* ]] && aparelho="ref-com1"
  esperado_armazem "$2" "$pasta" "$aparelho" | while IFS= read -r l; do
    local chave=${l#*/}
    config "$1" "${l%%/*}" "${chave%%=*}" "${chave#*=}" || exit 1
  done
}
# The keys every printing store must still hold at the end, in the order they are saved.
esperado_armazem() { # TIPO [PASTA [APARELHO]]
  local pasta=${2-${PASTA[$1]}} serial=1
  [ "$1" = e ] && serial=0
  printf '%s\n' "Salao/FlaCaixinha=S" "Impressora/Caixinha=$serial" "Impressora/Cheque=$serial" \
    "ImpCart/Tipo=${TIPO[$1]}" "Sistema/Impressoras=${pasta:+$T/$pasta}"
  [ "$1" = e ] && printf '%s\n' "Salao/Serial=1" "Impressora/Comm=9600,n,8,1" \
    "Portas/COM1=$(cat "$T/${3:-com1}.porta")"
  return 0
}

# One call of a workstation: the batch, check or card `n` of process `i`.
chama() { # ARMAZEM TIPO I N -> status; the call's identity, printer and peak go to $T/chamadas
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
  # Kind e's slips and checks go to the serial printer, one folder for both.
  if [ "$tipo" = e ] && [ "$destino" = ImpCheque ]; then
    onde=${onde%pa}com1 destino=Caixinha
  elif [ "$tipo" = e ] && [ "$destino" = ImpChq ]; then
    onde=${onde%pa}com1 destino=Cheque
  fi
  # A call that hangs is cut off, and counts as a fault (status 124). Its peak of memory is
  # read when it ends; where the device talks back, the address space is also capped at four
  # times the bound, so a host that keeps all it hears fails soon instead of taking the machine.
  local inicio=$EPOCHREALTIME teto=unlimited
  [ "$tipo" = e ] && teto=$((MEMORIA_MB * 4 * 1024))
  (
    ulimit -v "$teto"
    exec env QUORVELT_CONFIG="$armazem" ${cups:+CUPS_SERVER="$cups"} \
      ${PADRAO[$tipo]:+PRINTER="${PADRAO[$tipo]}"} /usr/bin/time -f '%M %U %S' -o "$T/memoria/$id" \
      timeout -k 5 "$LIMITE" "$MODPRINT" "${args[@]}"
  ) </dev/null >"$T/log/$i" 2>&1
  st=$?
  # Its peak (kB) and processor time (s).
  local kb cpu
  read -r kb cpu < <(tail -1 "$T/memoria/$id" 2>/dev/null |
    awk 'NF == 3 { k = $1; c = $2 + $3 } END { printf "%d %.2f\n", k, c }')
  [ "$st" -ne 0 ] && grep -v '^Coloque o cheque' "$T/log/$i" | head -3 >"$T/falhas/$id"
  [ "$onde" = ref-cups ] && onde=cups
  # The call's duration in ms, for the summary.
  local ms=$(((${EPOCHREALTIME/./} - ${inicio/./}) / 1000))
  echo "$id $st ${onde#ref-}/$destino $ms $kb $cpu" >>"$T/chamadas/$i"
  return "$st"
}

agora() { printf '%(%s)T' -1; }

mkdir -p "$T/log" "$T/chamadas" "$T/refs" "$T/gravadas" "$T/falhas" "$T/memoria"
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
# The serial device keeps a document once its connection is closed: waits (bounded) until it
# holds none open. sem_abertas PASTA
sem_abertas() {
  local i
  for i in $(seq 1 400); do
    [ -z "$(find "$1" -mindepth 1 -maxdepth 1 -name '.*' -print -quit)" ] && return 0
    sleep 0.025
  done
  return 1
}
espera_serial() { # N: the document N of the quiet serial printer, once kept
  local f i
  printf -v f '%s/ref-com1/%04d.bin' "$T" "$1"
  for i in $(seq 1 400); do
    [ -f "$f" ] && { echo "$f"; return 0; }
    sleep 0.025
  done
  return 1
}
refs_ok=1
for tipo in "${tipos[@]}" e; do
  armazem="$T/ref-$tipo.ini"
  pasta=${PASTA[$tipo]:+ref-${PASTA[$tipo]}}
  prepara_armazem "$armazem" "$tipo" "$pasta" || falta "não foi possível preparar $armazem"
  ns=(1 2 3)
  [ "$tipo" = e ] && ns=(1 2)
  for n in "${ns[@]}"; do
    [ -n "$cups" ] && antes=$(ultimo_job)
    # Calls 1, 2 and 3 of process 0: a slip batch, a check, a card.
    if ! chama "$armazem" "$tipo" 0 "$n" >/dev/null; then
      falta "referência $tipo/$n falhou: $(tail -3 "$T/log/0")"
      refs_ok=0
      continue
    fi
    destino=$(tail -1 "$T/chamadas/0" | cut -d' ' -f3)
    if [ "${destino%%/*}" = com1 ]; then
      arq=$(espera_serial "$n") || arq=""
    elif [ -n "$pasta" ]; then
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
for ref in "$T"/refs/*-ImpCheque "$T/refs/com1-Caixinha"; do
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
    # Kind e prints no card: every call of it meets the flood.
    [ "$tipo" = e ] && [ $((n % 3)) -eq 0 ] && n=$((n + 1))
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
    QUORVELT_CONFIG=$armazem timeout -k 5 "$LIMITE" "$MODPRINT" config --nova Soak "$chave" \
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
# The one on the flooding device, with a store of its own.
inundado=$((PROCESSOS + 1))
prepara_armazem "$T/e.ini" e || falta "não foi possível preparar o armazém e"
ARMAZEM_DE[$inundado]=$T/e.ini
echo e >"$T/tipo-$inundado"
trabalha "$inundado" e "$T/e.ini" &
pids+=($!)
for j in $(seq 1 "$GRAVADORES"); do
  grava "$j" &
  pids+=($!)
done
wait "${pids[@]}"

# The flooding device, still flooding at the end, keeps its last documents and is stopped.
sem_abertas "$T/com1" || falta "o aparelho que inunda ainda tem conexões abertas"
if kill -0 "$pid_inunda" 2>/dev/null; then
  para_aparelhos
  read -r inunda_conexoes _ _ inunda_enviados <"$T/com1.resumo"
else
  falta "o aparelho que inunda parou durante o soak: $(head -3 "$T/log/com1")"
fi

# --- the count: calls that returned True, documents found ---------------------------------------
cat "$T"/chamadas/* >"$T/todas" 2>/dev/null
awk '$2 == 0 { print $1, $3 }' "$T/todas" | sort >"$T/esperados"
chamadas=$(wc -l <"$T/todas")
verdadeiras=$(wc -l <"$T/esperados")
while read -r id st destino ms kb _; do
  falta "a chamada $id ($destino, $ms ms, $((kb / 1024)) MB) saiu com $st: $(tr '\n' ' ' <"$T/falhas/$id")"
done < <(awk '$2 != 0' "$T/todas" | head -5)
[ "$chamadas" -gt "$verdadeiras" ] &&
  falta "$((chamadas - verdadeiras)) de $chamadas chamadas não devolveram True"
na_com1=$(awk '$3 ~ /^com1\// { n++ } END { print n + 0 }' "$T/todas")
falsas_com1=$(awk '$3 ~ /^com1\// && $2 != 0 { n++ } END { print n + 0 }' "$T/todas")
[ "$falsas_com1" -gt 0 ] &&
  falta "$falsas_com1 de $na_com1 chamadas no aparelho que inunda não devolveram True"
[ "$na_com1" -eq 0 ] && falta "nenhuma chamada no aparelho que inunda"

# Memory: the peak of each call (kB), against the bound.
pico=$(awk '$3 !~ /^com1\// && $5 > m { m = $5 } END { print m + 0 }' "$T/todas")
pico_com1=$(awk '$3 ~ /^com1\// && $5 > m { m = $5 } END { print m + 0 }' "$T/todas")
# The processor time of the flooded calls, as a share of their length (told, not bounded).
cpu_com1=$(awk '$3 ~ /^com1\// { c += $6; t += $4 } END { printf "%.0f", t ? 100000 * c / t : 0 }' \
  "$T/todas")
awk -v lim=$((MEMORIA_MB * 1024)) '$5 > lim' "$T/todas" >"$T/gulosas"
while read -r id st destino ms kb _; do
  falta "a chamada $id ($destino, $ms ms) chegou a $((kb / 1024)) MB de memória"
done < <(head -3 "$T/gulosas")
[ -s "$T/gulosas" ] &&
  falta "$(wc -l <"$T/gulosas") de $chamadas chamadas passaram de $MEMORIA_MB MB de memória"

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
  # The serial printer's documents: which one each is, its identity tells (slip or check).
  find "$T/com1" -mindepth 1 -maxdepth 1 | sort | while read -r f; do
    echo "com1 $f"
  done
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
  confere_armazem "$T/e.ini" e
)

mb() { awk -v b="$1" -v d="$2" 'BEGIN { printf "%.1f", b / d }'; }
resumo="$SEGUNDOS s, $PROCESSOS processos imprimindo, 1 num aparelho que inunda"
resumo+=" ($(mb "${inunda_enviados:-0}" 1048576) MB devolvidos em ${inunda_conexoes:-0} conexões)"
resumo+=" e $GRAVADORES gravando"
[ -n "$cups" ] || resumo+=" (sem cupsd: só pastas)"
memoria="pico de memória $(mb "$pico_com1" 1024) MB no aparelho que inunda"
memoria+=" e $(mb "$pico" 1024) MB nos outros (limite $MEMORIA_MB MB), processador $cpu_com1 %"
memoria+=" do tempo das chamadas no aparelho que inunda"
if [ ${#faltas[@]} -eq 0 ]; then
  echo "soak: ok; $resumo; $documentos documentos inteiros para $verdadeiras chamadas" \
    "($(grep -c ' cups/' "$T/esperados") no cupsd, $(grep -c ' com1/' "$T/esperados") no aparelho" \
    "que inunda), $gravadas chaves gravadas e nenhuma perdida; $memoria"
  exit 0
fi
printf '  %s\n' "${faltas[@]}" >&2
echo "soak: FALHOU; $resumo; ${#faltas[@]} faltas: $perdidos perdidos, $a_mais a mais," \
  "$partidos partidos, $chaves_perdidas chaves perdidas; $memoria (veja $T)"
exit 1
