# Bash completion for vesk: its options, a directory after -C, nothing to offer after --show (a
# message number). Installed as /usr/share/bash-completion/completions/vesk.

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
    mapfile -t COMPREPLY < <(compgen -W '-C --stats --survey --list --show --json --follow --new
        --openmetrics --help --version' -- "$current")
}

complete -F _vesk vesk
