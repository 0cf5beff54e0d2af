# Bash completion for vesk: its options, a directory after -C, nothing to offer after --show (a
# message number) or after a filter (a pattern, letters, numbers or a date). A mode is given once:
# after one, only -C and --json are offered, and the filters with --stats or --list; a filter is
# given once, and after one only --stats and --list of the modes. After --help or --version,
# which stand alone, nothing. Installed as /usr/share/bash-completion/completions/vesk.

_vesk() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local filters=' --from --to --at --bid --title --type --status --number --since --until '
    COMPREPLY=()
    case $previous in
        -C)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            return
            ;;
        --show | --from | --to | --at | --bid | --title | --type | --status | --number | --since | \
            --until)
            return
            ;;
    esac
    local offered='-C' mode='' json='' filtered='' word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -h | --help | --version) return ;;
            -C) ((i++)) ;; # its directory, whatever it is called
            --show) mode=alone && ((i++)) ;;
            --survey) mode=alone ;;
            --stats | --list) mode=filtered ;;
            --json) json=given ;;
            --from | --to | --at | --bid | --title | --type | --status | --number | --since | --until)
                filtered=given
                filters=${filters/ $word / }
                ((i++))
                ;;
        esac
    done
    [ -z "$json" ] && offered+=' --json'
    if [ -z "$mode" ]; then
        offered+=' --stats --list'
        [ -z "$filtered" ] && offered+=' --survey --show'
    fi
    [ "$mode" != alone ] && offered+=$filters
    ((COMP_CWORD == 1)) && offered+=' --help --version'
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$current")
}

complete -F _vesk vesk
