# Drives an interactive zsh for tst_ZshCompletion: zsh -f zsh-offered.zsh FUNCTIONS OUT LINE.
# Completion comes from the FUNCTIONS folder; every word that a completion function offers for
# LINE (Tab pressed at its end) is appended to OUT, then OUT.done is made once the line is done.
# A pseudo-terminal reads its input in turn, so the marker comes after the completion has ended.
zmodload zsh/zpty || exit 3
zpty z zsh -f -i
zpty -w z "PS1='>'; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() { local -a __hits; builtin compadd -O __hits \"\$@\"; (( \$#__hits )) && print -rl -- \$__hits >> $2; builtin compadd \"\$@\"; }"
zpty -w z "zstyle ':completion:*' menu no; bindkey '^I' complete-word; : > $2.ready"
for i in {1..600}; do [[ -e $2.ready ]] && break; sleep 0.05; done
zpty -w -n z "$3"$'\t'
zpty -w z $'\C-u: > '"$2.done"
for i in {1..600}; do [[ -e $2.done ]] && break; sleep 0.05; done
zpty -d z
[[ -e $2.done ]]
