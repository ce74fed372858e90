# bash completion for modprint: the global options, the verbs, and for `config` the store's
# sections, keys and the values each key takes. The keys are those the component knows plus
# those found in the store in use (QUORVELT_CONFIG, or the user's).

# _modprint_chaves PROG CONFIG_OPTION [GLOBAL_OPTIONS...]
_modprint_chaves() {
  local prog=$1 opcao=$2
  shift 2
  # One "Secao/Chave" a line: the component's own, as `modprint config --chaves` lists them
  # (a family "COM1 … COM16" spelled out), and those of the store in use.
  local secao chave resto n
  while IFS=$'\t' read -r secao chave resto; do
    if [[ $chave =~ ^([A-Za-z]+)1\ …\ [A-Za-z]+([0-9]+)$ ]]; then
      for ((n = 1; n <= BASH_REMATCH[2]; n++)); do printf '%s/%s%s\n' "$secao" "${BASH_REMATCH[1]}" "$n"; done
    elif [[ -n $chave ]]; then
      printf '%s/%s\n' "$secao" "$chave"
    fi
  done < <(timeout 2 "$prog" config --chaves 2>/dev/null </dev/null)
  # `modprint config` lists "Secao/Chave=valor"; it creates no control and asks nothing.
  timeout 2 "$prog" "$@" config $opcao 2>/dev/null </dev/null | sed -n '/^[^=]*\//s/=.*//p'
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
    parametros previa testar virtual estado diagnostico diario agente"
  local i=1 globais=()
  while ((i < COMP_CWORD)) && [[ ${COMP_WORDS[i]} == --* ]]; do
    if [[ ${COMP_WORDS[i]} == --config ]] && ((i + 1 < COMP_CWORD)); then
      globais+=(--config "$(_modprint_sem_escape "${COMP_WORDS[i + 1]/#\~/$HOME}")")
      ((i++))
    elif [[ ${COMP_WORDS[i]} == --chave ]] && ((i + 1 < COMP_CWORD)); then
      ((i++))
    fi
    ((i++))
  done
  if ((i == COMP_CWORD)); then
    if [[ ${COMP_WORDS[i - 1]} == --config ]]; then
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
    elif [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--sim --nao --config --chave --help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$verbos" -- "$cur"))
    fi
    return 0
  fi
  local verbo=${COMP_WORDS[i]}
  local pos=$((COMP_CWORD - i))
  if ((pos == 1)) && [[ $cur == -* && $verbo != diagnostico && $verbo != config && $verbo != diario ]]; then
    COMPREPLY=($(compgen -W "--help" -- "$cur"))
    return 0
  fi
  case $verbo in
    config)
      # Its own options come first.
      local sistema=
      while ((i + 1 < COMP_CWORD)) && [[ ${COMP_WORDS[i + 1]} == --* ]]; do
        [[ ${COMP_WORDS[i + 1]} == --sistema ]] && sistema=--sistema
        ((i++))
        ((pos--))
      done
      if ((pos == 1)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--nova --sistema --chaves --help" -- "$cur"))
        return 0
      fi
      local secao chave
      secao=$(_modprint_sem_escape "${COMP_WORDS[i + 1]}")
      case $pos in
        1) _modprint_oferece "$cur" < <(_modprint_chaves "$prog" "$sistema" "${globais[@]}" | sed 's|/.*||' | sort -u) ;;
        2)
          _modprint_oferece "$cur" < <(_modprint_chaves "$prog" "$sistema" "${globais[@]}" | _modprint_da_secao "$secao" | sort -u)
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
            Diario/Cheques | Diario/Detalhes) COMPREPLY=($(compgen -W "S N" -- "$cur")) ;;
            Diario/Validade | Diario/ValidadeCheque) COMPREPLY=($(compgen -W "0 24 168" -- "$cur")) ;;
            Diario/Guarda) COMPREPLY=($(compgen -W "0 30 90 365" -- "$cur")) ;;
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
    testar)
      ((pos == 1)) &&
        COMPREPLY=($(compgen -W "COM1 COM2 COM3 COM4 LPT1 ImpCheque ImpChq Laser padrao" -- "$cur"))
      ;;
    diagnostico)
      if ((pos == 1)); then
        COMPREPLY=($(compgen -W "--pacote --help" -- "$cur"))
      elif ((pos == 2)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      ;;
    diario)
      case ${COMP_WORDS[COMP_CWORD - 1]} in
        --estado) COMPREPLY=($(compgen -W "preparado enviando entregue confirmado falhou em-duvida" -- "$cur")) ;;
        --desde | --limite) ;;
        *)
          if ((pos == 1)); then
            COMPREPLY=($(compgen -W "--desde --estado --limite --json resolve --help" -- "$cur"))
          elif [[ ${COMP_WORDS[i + 1]} == resolve ]] && ((pos == 3)); then
            COMPREPLY=($(compgen -W "impresso nao-impresso" -- "$cur"))
          elif [[ ${COMP_WORDS[i + 1]} != resolve ]]; then
            COMPREPLY=($(compgen -W "--desde --estado --limite --json" -- "$cur"))
          fi
          ;;
      esac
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
