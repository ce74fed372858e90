#!/usr/bin/env bash
# The command line as people meet it: `modprint --version` gives the project's version, the
# bash completion offers what the program accepts (its verbs and options as --help lists
# them, the store's sections and keys as the README's table and the store in use hold them),
# and the man page and the README name every verb.
#   linha_de_comando.sh MODPRINT SOURCE_DIR VERSION
set -euo pipefail
modprint=$(realpath "$1")
src=$2
versao=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QUORVELT_CONFIG=$tmp/q.ini DISPLAY= WAYLAND_DISPLAY=
erros=0
erro() {
  echo "FALHOU: $*" >&2
  erros=$((erros + 1))
}

saida=$("$modprint" --version) || erro "--version saiu com $?"
[ "$saida" = "modprint $versao" ] || erro "--version: '$saida', esperado 'modprint $versao'"

# The verbs and the global options, as --help lists them.
ajuda=$("$modprint" --help)
verbos=$(sed -n '/^Verbos:/,/^$/s/^  \([a-z]\+\).*/\1/p' <<<"$ajuda" | sort)
opcoes=$(grep -o -- '--[a-z]\+' <<<"$(sed -n '/^Opções globais/,/^$/p' <<<"$ajuda")" | sort -u)
[ "$(wc -l <<<"$verbos")" -ge 10 ] || erro "--help não lista os verbos: $ajuda"

# A store with a section of its own, which the completion must find too.
"$modprint" config --nova Extra "Chave Nova" 1 || erro "config grava"

# completa WORD...: what the completion offers for the last WORD, sorted, one a line.
completa() {
  env -i HOME="$tmp" PATH="$(dirname "$modprint"):$PATH" QUORVELT_CONFIG="$QUORVELT_CONFIG" \
    bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _modprint
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$src/share/modprint.bash" "$@"
}
confere() {
  local esperado=$1
  shift
  local obtido
  obtido=$(completa "$@")
  [ "$obtido" = "$esperado" ] || erro "completar '$*': obtido [$(echo $obtido)], esperado [$(echo $esperado)]"
}
linhas() { printf '%s\n' "$@" | sort; }

confere "$verbos" modprint ""
confere "$verbos" modprint --sim ""
confere "$opcoes" modprint -
confere "$(linhas caixinha carteirinha)" modprint ca
confere "cheque" modprint --nao --sim che
confere "--help" modprint extenso -
confere "" modprint extenso 1
confere "$(linhas Agente Diario Estado Extra ImpCart Impressora Portas Salao Sistema)" modprint config ""
confere "$(linhas Caixinha Cheque Comm 'Lista\ de\ Cheque')" modprint config Impressora ""
confere 'Lista\ de\ Cheque' modprint config Impressora Li
confere "Lista de Cheque" modprint config Impressora '"Li'
confere "$(linhas COM1 COM10 COM11 COM12 COM13 COM14 COM15 COM16)" modprint config Portas COM1
confere 'Chave\ Nova' modprint config Extra ""
confere "$(linhas N S)" modprint config Salao FlaCaixinha ""
confere "-1" modprint config Salao Serial -
confere "$(linhas 0 1 2 3)" modprint config ImpCart Tipo ""
confere "$(linhas escpos nenhum)" modprint config Estado COM2 ""
confere "--pacote" modprint diagnostico --p
confere "$(linhas ImpCheque ImpChq)" modprint testar Imp
confere "$(linhas --chaves --help --nova --sistema)" modprint config --
confere "$(linhas Caixinha Cheque Comm 'Lista\ de\ Cheque')" modprint config --nova Impressora ""
"$modprint" --config "$tmp/outro.ini" config --nova Outra Chave 1 || erro "config --config grava"
confere "Chave" modprint --config "$tmp/outro.ini" config Outra ""
confere "" modprint config Impressora Comm 9600,n,8,1 ""
mkdir -p "$tmp/pasta-demo"
confere "$tmp/pasta-demo" modprint demo "$tmp/pasta-"

# Every key of the README's store table completes under its section.
while IFS='|' read -r _ secao chave _; do
  secao=$(tr -d ' `' <<<"$secao")
  chave=$(sed 's/^ *`//; s/` *$//' <<<"$chave")
  [[ $chave == *…* ]] && chave=COM1
  grep -qxF "${chave// /\\ }" <<<"$(completa modprint config "$secao" "")" ||
    erro "a chave $secao/$chave do README não se completa"
done < <(grep -E '^\| `[A-Za-z]+` \| `' "$src/README.md")

# The store's one table of keys (`config --chaves`) and its guides: the README's store table
# and quorvelt.ini(5) hold every row of it (the README with its default), and no row it lacks.
tabela=$("$modprint" config --chaves) || erro "config --chaves saiu com $?"
[ "$(wc -l <<<"$tabela")" -ge 10 ] || erro "config --chaves: $tabela"
linhas_tabela=$(while IFS=$'\t' read -r secao chave padrao _; do
  printf '%s|%s|%s\n' "$secao" "$chave" "$padrao"
done <<<"$tabela" | sort)
linhas_readme=$(grep -E '^\| `[A-Za-z]+` \| `' "$src/README.md" |
  while IFS='|' read -r _ secao chave padrao _; do
    printf '%s|%s|%s\n' "$(sed 's/^ *//; s/ *$//; s/`//g' <<<"$secao")" \
      "$(sed 's/^ *//; s/ *$//; s/`//g' <<<"$chave")" "$(sed 's/^ *//; s/ *$//; s/`//g' <<<"$padrao")"
  done | sort)
[ "$linhas_readme" = "$linhas_tabela" ] ||
  erro "a tabela do README difere da tabela de chaves: $(diff <(echo "$linhas_tabela") <(echo "$linhas_readme") | grep '^[<>]' | tr '\n' ' ')"
linhas_man=$(awk '/^\.SH /{dentro = ($2 == "KEYS")} dentro && /^\.SS /{secao = $2}
  dentro && anterior == ".TP" && /^\.B /{sub(/^\.B /, ""); print secao "|" $0} {anterior = $0}' \
  "$src/share/quorvelt.ini.5" | sort)
# Sorted again without the default: a key that begins another ("Validade", "ValidadeCheque")
# sorts otherwise with its default after it.
secoes_chaves=$(cut -d'|' -f1,2 <<<"$linhas_tabela" | sort)
[ "$linhas_man" = "$secoes_chaves" ] ||
  erro "quorvelt.ini(5) difere da tabela de chaves: $(diff <(echo "$secoes_chaves") <(echo "$linhas_man") | grep '^[<>]' | tr '\n' ' ')"

# Every key the product's code names as text is one of the table's (a family by its members).
conhecidas=$(while IFS=$'\t' read -r secao chave _; do
  if [[ $chave =~ ^([A-Za-z]+)1\ …\ [A-Za-z]+([0-9]+)$ ]]; then
    for ((n = 1; n <= BASH_REMATCH[2]; n++)); do echo "$secao/${BASH_REMATCH[1]}$n"; done
  else
    echo "$secao/$chave"
  fi
done <<<"$tabela")
produto=(adapters agente app control devices jobs platform settings text barcode twin)
while IFS= read -r k; do
  grep -qixF "$k" <<<"$conhecidas" || erro "a chave $k está no código mas não na tabela de chaves"
done < <(cd "$src" && grep -rhoE '\b(Le|Grava)\("[A-Z][A-Za-z]+", "[A-Za-z][A-Za-z0-9 ]*"[,)]' \
  --include='*.cpp' --include='*.h' "${produto[@]}" 2>/dev/null |
  sed -E 's/^[^"]*"([^"]+)", "([^"]+)".$/\1\/\2/' | sort -u)

# The man page and the README's command-line section name every verb and global option.
secao_cli=$(sed -n '/^## The command-line host/,/^## /p' "$src/README.md")
verbos_man=$(sed -n '/^\.SH VERBS/,/^\.SH /p' "$src/share/modprint.1")
for v in $verbos; do
  grep -qE "^\.B[IR]? \"?$v( |\"|$)" <<<"$verbos_man" || erro "a página de manual não descreve $v"
  grep -q "^modprint $v" <<<"$secao_cli" || erro "o README não descreve $v"
done
for o in $opcoes; do
  grep -qF -- "${o//-/\\-}" "$src/share/modprint.1" || erro "a página de manual não descreve $o"
  grep -q -- "$o" <<<"$secao_cli" || erro "o README não descreve $o"
done

[ "$erros" -eq 0 ] || exit 1
echo "linha de comando: ok"
