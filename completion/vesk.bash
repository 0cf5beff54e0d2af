# Bash completion for vesk: its options, a directory after -C, nothing to offer after --show (a
# message number) or after a filter (a pattern, letters, numbers or a date). Installed as
# /usr/share/bash-completion/completions/vesk.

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
        --show | --from | --to | --at | --bid | --title | --type | --status | --number | --since | \
            --until)
            return
            ;;
    esac
    local options='-C --stats --survey --list --show --json --help --version'
    options+=' --from --to --at --bid --title --type --status --number --since --until'
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
}

complete -F _vesk vesk
