# Bash completion for vesk: its options, a directory after -C, the fields after --count-by, the
# keys after --sort, nothing to offer after --show (a message number), --top (a number) or a filter
# (a pattern, letters, numbers or a date). A mode is given once: after one, only -C and --json are
# offered, --follow with --list, --new with --follow, --openmetrics with --stats, --top with
# --count-by, --sort and --reverse (once each) with --list without --follow, and the filters with
# --stats, --list, --count-by or --follow; a filter may be given again (either value passes), and
# after one only --stats, --list, --count-by and --follow of the modes. After --help or --version
# nothing. Installed as /usr/share/bash-completion/completions/vesk.

_vesk() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local filters=' --from --to --at --bid --title --type --status --number --since --until'
    COMPREPLY=()
    case $previous in
        --sort)
            mapfile -t COMPREPLY < <(compgen -W 'position number date from to at size' -- "$current")
            return
            ;;
        -C)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            return
            ;;
        --count-by)
            mapfile -t COMPREPLY < <(compgen -W 'from from-bbs to at type status day month' \
                -- "$current")
            return
            ;;
        --show | --top | --from | --to | --at | --bid | --title | --type | --status | --number | --since | \
            --until)
            return
            ;;
    esac
    local offered='-C' mode='' json='' follow='' new='' metrics='' filtered='' top='' sort=''
    local reverse='' word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -h | --help | --version) return ;;
            -C) ((i++)) ;; # its directory, whatever it is called
            --show) mode=show && ((i++)) ;;
            --count-by) mode=count-by && ((i++)) ;;
            --top) top=given && ((i++)) ;;
            --stats | --survey | --list) mode=${word#--} ;;
            --follow) follow=given ;;
            --new) new=given ;;
            --sort) sort=given && ((i++)) ;;
            --reverse) reverse=given ;;
            --json) json=given ;;
            --openmetrics) metrics=given ;;
            --from | --to | --at | --bid | --title | --type | --status | --number | --since | --until)
                filtered=given
                ((i++))
                ;;
        esac
    done
    [ -z "$json" ] && [ -z "$metrics" ] && offered+=' --json'
    [ -z "$mode" ] && [ -z "$follow" ] && offered+=' --stats --count-by'
    [ -z "$mode" ] && [ -z "$follow" ] && [ -z "$filtered" ] && offered+=' --survey --show'
    [ -z "$mode" ] && offered+=' --list'
    [ -z "$follow" ] && [ -z "$sort" ] && [ -z "$reverse" ] &&
        { [ -z "$mode" ] || [ "$mode" = list ]; } && offered+=' --follow'
    [ -n "$follow" ] && [ -z "$new" ] && offered+=' --new'
    if [ "$mode" = list ] && [ -z "$follow" ]; then
        [ -z "$sort" ] && offered+=' --sort'
        [ -z "$reverse" ] && offered+=' --reverse'
    fi
    [ "$mode" = stats ] && [ -z "$json" ] && [ -z "$metrics" ] && offered+=' --openmetrics'
    [ "$mode" = count-by ] && [ -z "$top" ] && offered+=' --top'
    [ "$mode" != show ] && [ "$mode" != survey ] && offered+=$filters
    ((COMP_CWORD == 1)) && offered+=' --help --version'
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$current")
}

complete -F _vesk vesk
