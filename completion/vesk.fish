# Fish completion for vesk, by the rules of the bash completion beside it: its options, a
# directory after -C, the fields after --count-by, the keys after --sort, nothing to offer after
# --show, --top or a filter. A mode is given once; --follow goes with --list, --new with --follow,
# --openmetrics with --stats, --top with --count-by, --sort and --reverse with --list without
# --follow, and the filters, which may be given again, with --stats, --list, --count-by or
# --follow. Nothing follows --help or --version. Installed as
# /usr/share/fish/vendor_completions.d/vesk.fish.

function __vesk_offered --description 'The options that may follow the words typed so far'
    set -l words (commandline -opc)
    set -e words[1]
    set -l filters --from --to --at --bid --title --type --status --number --since --until
    set -l mode
    set -l json
    set -l follow
    set -l new
    set -l metrics
    set -l filtered
    set -l top
    set -l sort
    set -l reverse
    set -l value 0
    for word in $words
        if test $value -eq 1
            set value 0
            continue
        end
        switch $word
            case -h --help --version
                return
            case -C --show --count-by --top --sort $filters
                set value 1
        end
        switch $word
            case --show '--show=*'
                set mode show
            case --count-by '--count-by=*'
                set mode count-by
            case --top '--top=*'
                set top given
            case --sort '--sort=*'
                set sort given
            case --reverse
                set reverse given
            case --stats --survey --list
                set mode (string sub -s 3 -- $word)
            case --follow
                set follow given
            case --new
                set new given
            case --json
                set json given
            case --openmetrics
                set metrics given
            case $filters '--from=*' '--to=*' '--at=*' '--bid=*' '--title=*' '--type=*' \
                '--status=*' '--number=*' '--since=*' '--until=*'
                set filtered given
        end
    end
    printf '%s\n' -C
    test -z "$json" -a -z "$metrics"; and printf '%s\n' --json
    test -z "$mode" -a -z "$follow"; and printf '%s\n' --stats --count-by
    test -z "$mode" -a -z "$follow" -a -z "$filtered"; and printf '%s\n' --survey --show
    test -z "$mode"; and printf '%s\n' --list
    test -z "$follow" -a -z "$sort" -a -z "$reverse"; and test -z "$mode" -o "$mode" = list
    and printf '%s\n' --follow
    test -n "$follow" -a -z "$new"; and printf '%s\n' --new
    if test "$mode" = list -a -z "$follow"
        test -z "$sort"; and printf '%s\n' --sort
        test -z "$reverse"; and printf '%s\n' --reverse
    end
    test "$mode" = stats -a -z "$json" -a -z "$metrics"; and printf '%s\n' --openmetrics
    test "$mode" = count-by -a -z "$top"; and printf '%s\n' --top
    test "$mode" != show -a "$mode" != survey; and printf '%s\n' $filters
    test (count $words) -eq 0; and printf '%s\n' --help --version
end

function __vesk_offers --description 'Whether this option may follow the words typed so far'
    contains -- $argv[1] (__vesk_offered)
end

complete -c vesk -f
complete -c vesk -n '__vesk_offers --help' -l help -d 'Print the help'
complete -c vesk -n '__vesk_offers --version' -l version \
    -d 'Print the version, the licence and the libraries'
complete -c vesk -n '__vesk_offers -C' -s C -x -a '(__fish_complete_directories)' \
    -d 'Work in this directory'
complete -c vesk -n '__vesk_offers --stats' -l stats -d 'The totals of F1, every type and status'
complete -c vesk -n '__vesk_offers --survey' -l survey -d 'The "To" texts of F2, in byte order'
complete -c vesk -n '__vesk_offers --list' -l list -d 'Every message, one a line'
complete -c vesk -n '__vesk_offers --show' -l show -x \
    -d 'The message at position N, or #N by message number'
complete -c vesk -n '__vesk_offers --count-by' -l count-by -x \
    -d 'Messages and bytes for each text of a field'
complete -c vesk -n '__fish_prev_arg_in --count-by' -x -a 'from from-bbs to at type status day month'
complete -c vesk -n '__vesk_offers --follow' -l follow \
    -d 'The list, then each message new, changed or removed'
complete -c vesk -n '__vesk_offers --new' -l new -d 'With --follow: only the changes'
complete -c vesk -n '__vesk_offers --sort' -l sort -x -d 'With --list: in the order of a key'
complete -c vesk -n '__fish_prev_arg_in --sort' -x -a 'position number date from to at size'
complete -c vesk -n '__vesk_offers --reverse' -l reverse -d 'With --list: the order reversed'
complete -c vesk -n '__vesk_offers --json' -l json -d 'The answer as JSON'
complete -c vesk -n '__vesk_offers --openmetrics' -l openmetrics \
    -d 'With --stats: the OpenMetrics text format'
complete -c vesk -n '__vesk_offers --top' -l top -x -d 'With --count-by: the first N groups'
complete -c vesk -n '__vesk_offers --from' -l from -x -d 'From matches the pattern'
complete -c vesk -n '__vesk_offers --to' -l to -x -d 'To matches the pattern'
complete -c vesk -n '__vesk_offers --at' -l at -x -d '@ BBS matches the pattern'
complete -c vesk -n '__vesk_offers --bid' -l bid -x -d 'BID matches the pattern'
complete -c vesk -n '__vesk_offers --title' -l title -x -d 'Title matches the pattern'
complete -c vesk -n '__vesk_offers --type' -l type -x -d 'Type is one of the letters'
complete -c vesk -n '__vesk_offers --status' -l status -x -d 'Status is one of the letters'
complete -c vesk -n '__vesk_offers --number' -l number -x -d 'Message number N, N-M, N- or -M'
complete -c vesk -n '__vesk_offers --since' -l since -x -d 'Dated from this ISO 8601 date, UTC'
complete -c vesk -n '__vesk_offers --until' -l until -x -d 'Dated up to this ISO 8601 date, UTC'
