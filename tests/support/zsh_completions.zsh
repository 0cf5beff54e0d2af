# What zsh's completion offers for a command line: an interactive zsh on a pseudo-terminal, with the
# completion in the folder given first, types the line and a tab; each match that the completion
# adds is printed, one a line.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT='<''prompt>'; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
# Each match the completion adds is printed; the calls that only ask (-O, -A, -D) go through.
zpty -w z 'compadd() { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi; local -a hits; builtin compadd -A hits "$@"; print -lr -- "<match>"${^hits} }'
# Keys typed before the line editor starts are dropped as it sets the terminal up, so the line
# waits for the prompt that follows the set-up.
zpty -w z 'print -r -- "<""ready>"'
while zpty -r z out; do [[ $out == '<ready>'* ]] && break; done
zpty -r z out '*<prompt>*'
zpty -n -w z "$2"$'\t'
zpty -w z $'\C-u''print -r -- "<""done>"'
# Read until the line after the completion has run, however long the completion takes.
while zpty -r z out; do
    [[ $out == '<done>'* ]] && break
    [[ $out == *'<match>'* ]] && print -r -- ${${out#*<match>}%%$'\r'*}
done
zpty -d z
