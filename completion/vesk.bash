# Bash completion for vesk: its options, a directory after -C, nothing to offer after --show (a
# message number). A mode is given once: after one, only -C and --json are offered; after --help
# or --version, which stand alone, nothing. Installed as /usr/share/bash-completion/completions/vesk.

_vesk() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $previous in
        -C)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            return
            ;;
        --show)
            return
            ;;
    esac
    local offered='-C' mode='' json='' follow='' new='' metrics='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -h | --help | --version) return ;;
            -C) ((i++)) ;; # its directory, whatever it is called
            --show) mode=show && ((i++)) ;;
            --stats | --survey | --list) mode=${COMP_WORDS[i]#--} ;;
            --follow) follow=given ;;
            --new) new=given ;;
            --json) json=given ;;
            --openmetrics) metrics=given ;;
        esac
    done
    [ -z "$json" ] && [ -z "$metrics" ] && offered+=' --json'
    [ -z "$mode" ] && [ -z "$follow" ] && offered+=' --stats --survey --show'
    [ -z "$mode" ] && offered+=' --list'
    [ -z "$follow" ] && { [ -z "$mode" ] || [ "$mode" = list ]; } && offered+=' --follow'
    [ -n "$follow" ] && [ -z "$new" ] && offered+=' --new'
    [ "$mode" = stats ] && [ -z "$json" ] && [ -z "$metrics" ] && offered+=' --openmetrics'
    ((COMP_CWORD == 1)) && offered+=' --help --version'
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$current")
}

complete -F _vesk vesk
