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
    local offered='-C' mode='' json='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -h | --help | --version) return ;;
            -C) ((i++)) ;; # its directory, whatever it is called
            --show) mode=given && ((i++)) ;;
            --stats | --survey | --list) mode=given ;;
            --json) json=given ;;
        esac
    done
    [ -z "$json" ] && offered+=' --json'
    [ -z "$mode" ] && offered+=' --stats --survey --list --show'
    ((COMP_CWORD == 1)) && offered+=' --help --version'
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$current")
}

complete -F _vesk vesk
