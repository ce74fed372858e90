# bash completion for modprint: the global options, the verbs, and for `config` the store's
# sections, keys and the values each key takes. The keys are those the component knows plus
# those found in the store in use (QUORVELT_CONFIG, or the user's).

_modprint_chaves() {
  # One "Secao/Chave" a line.
  printf '%s\n' Impressora/Caixinha Impressora/Comm Impressora/Cheque \
    "Impressora/Lista de Cheque" Salao/Serial Salao/FlaCaixinha ImpCart/Tipo \
    Portas/LPT1 Sistema/Impressoras Estado/COM1 Estado/COM2 Estado/COM3 Estado/COM4 \
    Estado/LPT1 Estado/EsperaCUPS
  local n
  for n in {1..16}; do printf 'Portas/COM%s\n' "$n"; done
  # `modprint config` lists "Secao/Chave=valor"; it creates no control and asks nothing.
  timeout 2 "$1" config 2>/dev/null </dev/null | sed -n '/^[^=]*\//s/=.*//p'
}

# Offers the candidates (one a line) that begin with the word being completed.
_modprint_oferece() {
  local cur=$1 palavra=$1 c
  local aspas=
  case $cur in
    \"* | \'*) aspas=1 palavra=${cur:1} ;;
    *) palavra=${cur//\\ / } ;;
  esac
  while IFS= read -r c; do
    [[ -n $c && $c == "$palavra"* ]] || continue
    if [[ -n $aspas ]]; then COMPREPLY+=("$c"); else COMPREPLY+=("${c// /\\ }"); fi
  done
}

# The keys of one section, from "Secao/Chave" lines.
_modprint_da_secao() {
  local l
  while IFS= read -r l; do
    [[ $l == "$1/"* ]] && printf '%s\n' "${l#"$1/"}"
  done
  return 0
}

# A word as typed, without its backslashes before blanks or its quotes.
_modprint_sem_escape() {
  local p=${1//\\ / }
  p=${p#[\"\']}
  printf '%s' "${p%[\"\']}"
}

_modprint() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prog=${COMP_WORDS[0]/#\~/$HOME}
  local verbos="ativo barras caixinha carteirinha cheque config demo extenso impressoras
    parametros previa testar virtual estado diagnostico"
  local i=1
  while ((i < COMP_CWORD)) && [[ ${COMP_WORDS[i]} == --* ]]; do ((i++)); done
  if ((i == COMP_CWORD)); then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--sim --nao --help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$verbos" -- "$cur"))
    fi
    return 0
  fi
  local verbo=${COMP_WORDS[i]}
  local pos=$((COMP_CWORD - i))
  if ((pos == 1)) && [[ $cur == -* && $verbo != diagnostico ]]; then
    COMPREPLY=($(compgen -W "--help" -- "$cur"))
    return 0
  fi
  case $verbo in
    config)
      local secao chave
      secao=$(_modprint_sem_escape "${COMP_WORDS[i + 1]}")
      case $pos in
        1) _modprint_oferece "$cur" < <(_modprint_chaves "$prog" | sed 's|/.*||' | sort -u) ;;
        2)
          _modprint_oferece "$cur" < <(_modprint_chaves "$prog" | _modprint_da_secao "$secao" | sort -u)
          ;;
        3)
          chave=$(_modprint_sem_escape "${COMP_WORDS[i + 2]}")
          case $secao/$chave in
            Portas/*)
              compopt -o filenames 2>/dev/null
              COMPREPLY=($(compgen -f -- "$cur"))
              ;;
            Sistema/Impressoras)
              compopt -o filenames 2>/dev/null
              COMPREPLY=($(compgen -d -- "$cur"))
              ;;
            Impressora/Caixinha | Impressora/Cheque) COMPREPLY=($(compgen -W "0 1" -- "$cur")) ;;
            "Impressora/Lista de Cheque") COMPREPLY=($(compgen -W "0 1 2" -- "$cur")) ;;
            ImpCart/Tipo) COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur")) ;;
            Salao/Serial) COMPREPLY=($(compgen -W "1 2 3 4 -1" -- "$cur")) ;;
            Salao/FlaCaixinha) COMPREPLY=($(compgen -W "S N" -- "$cur")) ;;
            Impressora/Comm) COMPREPLY=($(compgen -W "9600,n,8,1" -- "$cur")) ;;
            Estado/COM* | Estado/LPT1) COMPREPLY=($(compgen -W "escpos nenhum" -- "$cur")) ;;
            Estado/EsperaCUPS) COMPREPLY=($(compgen -W "0 30 60" -- "$cur")) ;;
          esac
          ;;
      esac
      ;;
    previa)
      if [[ ${COMP_WORDS[COMP_CWORD - 1]} == --linguagem ]]; then
        COMPREPLY=($(compgen -W "escpos pplb ppla texto" -- "$cur"))
      elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--linguagem" -- "$cur"))
      else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      ;;
    virtual)
      case $pos in
        1)
          compopt -o filenames 2>/dev/null
          COMPREPLY=($(compgen -d -- "$cur"))
          ;;
        2) COMPREPLY=($(compgen -W "--tcp --pty" -- "$cur")) ;;
        3) [[ ${COMP_WORDS[COMP_CWORD - 1]} == --tcp ]] && COMPREPLY=($(compgen -W "127.0.0.1:9100" -- "$cur")) ;;
      esac
      ;;
    diagnostico)
      if ((pos == 1)); then
        COMPREPLY=($(compgen -W "--pacote --help" -- "$cur"))
      elif ((pos == 2)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      ;;
    demo)
      if ((pos == 1)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
      fi
      ;;
  esac
  return 0
}

complete -F _modprint modprint
