#!/usr/bin/env bash
# A private cupsd for the CUPS printer tests: its own configuration, spool, socket and capture
# backend under a temp dir, so no system queue and no user default leaks in.
#   cupsd-privado.sh start            starts it and prints the shell `export` lines the tests read
#   cupsd-privado.sh start servidor   the same, also listening on a free loopback TCP port
#                                     (QUORVELT_TEST_CUPS_PORTA): the salon's print server, with
#                                     the queues "ImpCheque" (raw) and "ImpChq" (PDF) as well
#   cupsd-privado.sh start estacao P  a workstation: no capture of its own, its queues "ImpCheque"
#                                     (raw), "Etiqueta" (raw, its default) and "ImpChq" (PDF)
#                                     forward every job to the same queues of the server on
#                                     127.0.0.1:P, unchanged
#   cupsd-privado.sh stop             stops the instance named by QUORVELT_TEST_CUPSD_PID / _DIR
# Queues: "Bruta" and "Etiqueta" (raw), "PDF" (takes the page as PDF and passes it on whole).
# Each job's bytes land in $QUORVELT_TEST_CUPS_CAPTURA/QUEUE-JOB.bin, written whole at once.
# The PDF queue's default paper is Letter, so a test can tell it from the A4 of folder printers.
set -euo pipefail

# Whether process $1 is gone: exited, or a zombie nobody has reaped yet.
terminou() {
  local estado
  kill -0 "$1" 2>/dev/null || return 0
  estado=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
  [ "${estado:0:1}" = Z ]
}

# Polls until process $1 is gone, for up to $2 seconds.
espera_fim() {
  local fim=$((SECONDS + $2))
  until terminou "$1"; do
    [ "$SECONDS" -lt "$fim" ] || return 1
    sleep 0.05
  done
}

# Whether the cupsd at socket $1 answers. `lpstat -r` exits with 0 either way: its words decide.
responde() {
  [ -S "$1" ] && [ "$(LC_ALL=C lpstat -h "$1" -r 2>/dev/null)" = "scheduler is running" ]
}

# A server still shutting down writes into its directory: it is removed once the server is gone.
para() {
  local pid=${QUORVELT_TEST_CUPSD_PID:-} dir=${QUORVELT_TEST_CUPS_DIR:-}
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    if ! espera_fim "$pid" 30; then
      kill -KILL "$pid" 2>/dev/null || true
      espera_fim "$pid" 30 || echo "cupsd-privado: o cupsd $pid não terminou" >&2
    fi
  fi
  if [ -n "$dir" ] && [ -f "$dir/cupsd.conf" ]; then remove_pasta "$dir"; fi
}

# A filter or backend of a killed server can still be writing its last file for a moment.
remove_pasta() {
  local fim=$((SECONDS + 30))
  until rm -rf "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$fim" ] || { rm -rf "$1"; return; }
    sleep 0.1
  done
}

# A loopback TCP port nobody listens on.
porta_livre() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}

inicia() {
  local papel=${1:-} remoto=${2:-} porta=""
  command -v cupsd >/dev/null || { echo "cupsd-privado: cupsd não instalado" >&2; exit 0; }
  [ "$(id -u)" -eq 0 ] || { echo "cupsd-privado: precisa de root" >&2; exit 0; }
  unset PRINTER LPDEST HOME CUPS_SERVER
  local d
  d=$(mktemp -d /tmp/quorvelt-cups.XXXXXX)
  chmod 755 "$d"
  mkdir -p "$d/spool/tmp" "$d/cache" "$d/log" "$d/run" "$d/state/certs" "$d/bin/backend" \
    "$d/captura" "$d/ppd"
  chown root:lp "$d/spool" "$d/spool/tmp" "$d/cache" "$d/state" "$d/state/certs"
  chmod 770 "$d/spool/tmp"
  chmod 710 "$d/spool"
  chown lp "$d/captura"
  ln -s /usr/lib/cups/daemon "$d/bin/daemon"
  ln -s /usr/lib/cups/filter "$d/bin/filter"
  ln -s /usr/lib/cups/cgi-bin "$d/bin/cgi-bin"
  ln -s /usr/lib/cups/notifier "$d/bin/notifier"
  ln -s /usr/lib/cups/backend/ipp "$d/bin/backend/ipp"

  # The capture backend: the job's bytes go to a temp file renamed when whole.
  cat >"$d/bin/backend/captura" <<EOB
#!/bin/sh
if [ \$# -eq 0 ]; then echo 'direct captura "Quorvelt" "Captura de teste"'; exit 0; fi
destino="$d/captura/\$PRINTER-\$1.bin"
if [ \$# -ge 6 ]; then cat "\$6" >"\$destino.tmp"; else cat >"\$destino.tmp"; fi || exit 1
mv "\$destino.tmp" "\$destino"
EOB
  chmod 755 "$d/bin/backend/captura"

  cat >"$d/ppd/pdf.ppd" <<'EOP'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QVPDF.PPD"
*Manufacturer: "Quorvelt"
*Product: "(Teste PDF)"
*ModelName: "Quorvelt Teste PDF"
*ShortNickName: "Quorvelt Teste PDF"
*NickName: "Quorvelt Teste PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize A4/A4: ""
*PageSize Letter/Letter: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion A4/A4: ""
*PageRegion Letter/Letter: ""
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
EOP

  cat >"$d/cups-files.conf" <<EOF2
User lp
Group lp
SystemGroup root
ServerRoot $d
ServerBin $d/bin
DataDir /usr/share/cups
RequestRoot $d/spool
TempDir $d/spool/tmp
CacheDir $d/cache
StateDir $d/state
AccessLog $d/log/access_log
ErrorLog $d/log/error_log
PageLog $d/log/page_log
FileDevice No
Sandboxing Relaxed
EOF2
  cat >"$d/cupsd.conf" <<EOF2
LogLevel warn
Listen $d/run/cups.sock
EOF2
  if [ "$papel" = servidor ]; then
    porta=$(porta_livre)
    echo "Listen 127.0.0.1:$porta" >>"$d/cupsd.conf"
  fi
  cat >>"$d/cupsd.conf" <<EOF2
Browsing No
DefaultAuthType None
WebInterface No
MaxJobs 0
PreserveJobFiles No
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF2
  cupsd -f -c "$d/cupsd.conf" -s "$d/cups-files.conf" >"$d/log/stdout" 2>&1 &
  local pid=$!
  # A loaded machine (a parallel test run) can take many seconds to bring a cupsd up.
  local fim=$((SECONDS + 60))
  until responde "$d/run/cups.sock"; do
    if terminou "$pid" || [ "$SECONDS" -ge "$fim" ]; then
      echo "cupsd-privado: o cupsd não iniciou:" >&2
      cat "$d/log/stdout" "$d/log/error_log" >&2 2>/dev/null || true
      kill -KILL "$pid" 2>/dev/null || true
      espera_fim "$pid" 30 || true
      remove_pasta "$d"
      exit 0
    fi
    sleep 0.025
  done
  local s="$d/run/cups.sock"
  if [ "$papel" = estacao ]; then
    # Raw forwarding: the workstation passes the bytes on untouched and the server's queue,
    # raw or PDF, prints them as it would its own.
    local u="ipp://127.0.0.1:$remoto/printers"
    lpadmin -h "$s" -p ImpCheque -E -v "$u/ImpCheque" -m raw 2>/dev/null
    lpadmin -h "$s" -p Etiqueta -E -v "$u/Etiqueta" -m raw 2>/dev/null
    lpadmin -h "$s" -p ImpChq -E -v "$u/ImpChq" -P "$d/ppd/pdf.ppd" 2>/dev/null
    lpadmin -h "$s" -d Etiqueta 2>/dev/null
  else
    lpadmin -h "$s" -p Bruta -E -v captura:/bruta -m raw 2>/dev/null
    lpadmin -h "$s" -p Etiqueta -E -v captura:/etiqueta -m raw 2>/dev/null
    lpadmin -h "$s" -p PDF -E -v captura:/pdf -P "$d/ppd/pdf.ppd" 2>/dev/null
    lpadmin -h "$s" -d PDF 2>/dev/null
  fi
  if [ "$papel" = servidor ]; then
    lpadmin -h "$s" -p ImpCheque -E -v captura:/impcheque -m raw 2>/dev/null
    lpadmin -h "$s" -p ImpChq -E -v captura:/impchq -P "$d/ppd/pdf.ppd" 2>/dev/null
    echo "export QUORVELT_TEST_CUPS_PORTA='$porta'"
  fi
  echo "export QUORVELT_TEST_CUPS_SERVER='$s'"
  echo "export QUORVELT_TEST_CUPS_DIR='$d'"
  echo "export QUORVELT_TEST_CUPS_CAPTURA='$d/captura'"
  echo "export QUORVELT_TEST_CUPSD_PID='$pid'"
}

case "${1:-}" in
  start)
    if [ "${2:-}" = estacao ] && [ -z "${3:-}" ]; then
      echo "uso: $0 start estacao PORTA" >&2
      exit 2
    fi
    inicia "${2:-}" "${3:-}"
    ;;
  stop) para ;;
  *) echo "uso: $0 start [servidor|estacao PORTA]|stop" >&2; exit 2 ;;
esac
