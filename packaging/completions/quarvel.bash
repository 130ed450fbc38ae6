# bash completion for quarvel                                -*- shell-script -*-
# Installed as share/bash-completion/completions/quarvel; can also be sourced.

# The commands: the one place to change when a command or a flag comes or goes.
# Each entry is the command word, its flags (a flag written NAME=KIND takes a
# value of that kind) and, after ":", what its other arguments are.
_quarvel_commands=(
  "check     --json --strict                               :inputs"
  "describe  --json                                        :inputs"
  "build     --to=format -o=dir --force --source           :inputs"
  "modules   --json                                        :inputs"
  "profiles  --json                                        :profile"
  "days      --calendar=calendar --in=jurisdiction --json  :days"
  "init      --zip=zip                                     :dir"
  "fmt       -w --check --diff                             :inputs"
  "fix       --diff                                        :inputs"
  "explain   --json                                        :codes"
  "report    --format=report -o=file --strict                :inputs"
  "mcp                                                     :none"
  "lsp                                                     :none"
  "version                                                 :none"
  "build-info                                              :none"
  "help                                                    :none"
)

# Values that quarvel itself lists, read from its JSON (written two spaces per
# level, one member a line): $1 is "profiles" (profile ids), "calendars"
# (calendar ids) or "jurisdictions" (the codes a calendar applies to). The
# existing files and folders already on the line go along, so profile and
# closures files among them count.
_quarvel_listed() {
  local pattern
  case $1 in
    profiles) pattern='^    "id": "\([^"]*\)",*$' ;;
    calendars) pattern='^        "id": "\([^"]*\)",*$' ;;
    jurisdictions) pattern='^        "applies": "\([^"]*\)",*$' ;;
  esac
  "$_quarvel_prog" profiles --json "${_quarvel_inputs[@]}" 2>/dev/null </dev/null |
    sed -n "s/$pattern/\\1/p" | sort -u
}

# Files and folders: $1 is a file name ending to keep ("qvl", "zip"), or empty
# for folders only; $2 the text typed so far; $3 a prefix for each reply.
# The names are taken a line each as they are: never split or matched as
# patterns (a file named "[ab].qvl" is offered as itself).
_quarvel_paths() {
  local path
  compopt -o filenames 2>/dev/null
  while IFS= read -r path; do COMPREPLY+=("$path"); done < <(
    compgen -P "$3" -d -- "$2"
    [[ -n $1 ]] && compgen -P "$3" -f -X "!*.$1" -- "$2")
}

# Replies with each line of $1 that starts with $2, after the prefix $3. The
# lines may come from a project's files: nothing in them is ever expanded
# (compgen -W would run a "$(...)" in them), and each is quoted as the shell
# must read it back, so that the command line gets the word itself.
_quarvel_offer() {
  local word quoted
  while IFS= read -r word; do
    [[ -n $word && $word == "$2"* ]] || continue
    printf -v quoted %q "$word"
    COMPREPLY+=("$3$quoted")
  done <<<"$1"
}

_quarvel_value() {  # $1 kind, $2 the text typed so far, $3 a prefix for each reply
  local words= word
  case $1 in
    format) words=html ;;
    report) words=$'github\nsarif\ngitlab\njunit' ;;
    file)
      compopt -o filenames 2>/dev/null
      while IFS= read -r word; do COMPREPLY+=("$word"); done < <(compgen -P "$3" -f -- "$2")
      return ;;
    calendar) words=$(_quarvel_listed calendars) ;;
    jurisdiction) words=$(_quarvel_listed jurisdictions) ;;
    dir) _quarvel_paths "" "$2" "$3"; return ;;
    zip) _quarvel_paths zip "$2" "$3"; return ;;
  esac
  COMPREPLY=()
  _quarvel_offer "$words" "$2" "$3"
}

# The kind of value that flag $1 takes among the flags $2, or nothing for a
# boolean or unknown flag. "-name" and "--name" are the same flag.
_quarvel_flag_kind() {
  local f n=${1#-}
  n=${n#-}
  for f in $2; do
    f=${f#-}
    f=${f#-}
    [[ $f == "$n="* ]] && { echo "${f#*=}"; return; }
  done
}

_quarvel() {
  local cur=${COMP_WORDS[COMP_CWORD]} i entry command= rest= flags= kind= name
  local -a _quarvel_inputs=() positionals=()
  local _quarvel_prog=${COMP_WORDS[0]}
  COMPREPLY=()

  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "-h --help -v --version" -- "$cur"))
    else
      local words=
      for entry in "${_quarvel_commands[@]}"; do words+=" ${entry%% *}"; done
      COMPREPLY=($(compgen -W "$words" -- "$cur"))
    fi
    return
  fi

  for entry in "${_quarvel_commands[@]}"; do
    if [[ ${entry%% *} == "${COMP_WORDS[1]}" ]]; then
      rest=${entry#* }
      flags=${rest%%:*}
      kind=${rest##*:}
      command=${COMP_WORDS[1]}
    fi
  done
  [[ -z $command || $kind == none ]] && return

  # Walk the words before the cursor: the positional arguments so far, and
  # whether the word under the cursor is a flag's value. bash splits
  # "--calendar=mx" into "--calendar", "=", "mx".
  local value_kind= ended=
  for ((i = 2; i < COMP_CWORD; i++)); do
    name=${COMP_WORDS[i]}
    if [[ -n $ended ]]; then positionals+=("$name"); continue; fi
    if [[ $name == -- ]]; then ended=1; continue; fi
    if [[ $name == -?* ]]; then
      [[ $name == *=* ]] && continue  # the value is in the same word
      local k=$(_quarvel_flag_kind "$name" "$flags")
      if [[ -n $k ]]; then
        if [[ ${COMP_WORDS[i + 1]} == = ]]; then
          # The cursor right after the "=": readline replaces only what
          # follows it, so nothing has been typed of the value yet.
          ((i + 1 == COMP_CWORD)) && { value_kind=$k; cur=; }
          ((i + 2 == COMP_CWORD)) && value_kind=$k
          ((i += 2))
        else
          ((i + 1 == COMP_CWORD)) && value_kind=$k
          ((i += 1))
        fi
      fi
      continue
    fi
    positionals+=("$name")
  done
  for name in "${positionals[@]}"; do
    [[ -e $name ]] && _quarvel_inputs+=("$name")
  done

  # "--calendar=mx" as one word, where "=" does not split words.
  if [[ -z $value_kind && -z $ended && $cur == -?*=* ]]; then
    value_kind=$(_quarvel_flag_kind "${cur%%=*}" "$flags")
    [[ -n $value_kind ]] && { _quarvel_value "$value_kind" "${cur#*=}" "${cur%%=*}="; return; }
  fi

  if [[ -n $value_kind ]]; then
    _quarvel_value "$value_kind" "$cur" ""
    return
  fi

  if [[ -z $ended && $cur == -* ]]; then
    local words= f
    for f in $flags; do words+=" ${f%%=*}"; done
    # "-name" and "--name" are the same flag: answer in the form typed.
    [[ $cur == -[!-]* ]] && words=${words//--/-}
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
    return
  fi

  case $kind in
    inputs) _quarvel_paths qvl "$cur" ;;
    dir) _quarvel_paths "" "$cur" ;;
    profile)
      ((${#positionals[@]} == 0)) && _quarvel_offer "$(_quarvel_listed profiles)" "$cur" ""
      _quarvel_paths qvl "$cur"
      ;;
    codes) _quarvel_offer "$("$_quarvel_prog" explain 2>/dev/null </dev/null | cut -d' ' -f1)" "$cur" "" ;;
    # The date and the number of days come first; then files and folders.
    days) ((${#positionals[@]} >= 2)) && _quarvel_paths qvl "$cur" ;;
  esac
}

complete -F _quarvel quarvel
