#!/bin/sh
# The manual page made by the build, against the program and the README:
#
# - groff renders it with every warning enabled and gives none;
# - its SYNOPSIS holds each usage line of --help;
# - its OPTIONS hold every option --help prints, short and long;
# - its EXIT STATUS has an entry for each status --help's last paragraph names;
# - its EXAMPLES hold every shell recipe of the README's "Scripts and
#   batches", line for line.
#
#   man_page_test.sh PROGRAM MAN_PAGE README
set -u
program=$1
page=$2
readme=$3
. "$(dirname "$0")/readme_blocks.sh"

status=0
fail() {
    echo "FAIL $*"
    status=1
}

if ! command -v groff >/dev/null; then
    echo "FAIL: groff is not installed (Debian: groff-base, in the README's set-up line)"
    exit 1
fi

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"

# The page as plain text: ASCII, no bold or underline, lines long enough
# that nothing is hyphenated or broken inside a command.
text=$(groff -man -Tascii -P -cbou -rLL=400n -rHY=0 "$page" 2>/dev/null)
# Section $1 of the page: from its heading to the next one, heading left out.
section() {
    printf '%s\n' "$text" | awk -v heading="$1" '/^[A-Z]/ { inside = ($0 == heading); next } inside'
}
# The line $2 is a line of the text $1, leading and trailing blanks aside.
holds_line() {
    printf '%s\n' "$1" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -Fqx -- "$2"
}

help=$("$program" --help) || fail "--help failed"

# Usage lines: "Usage: tervalin ..." and the indented lines after it.
synopsis=$(section SYNOPSIS)
printf '%s\n' "$help" | awk '/^Usage: / { usage = 1 } usage && /^$/ { exit } usage' |
    sed 's/^Usage: //; s/^[[:space:]]*//' | {
    while IFS= read -r usage; do
        holds_line "$synopsis" "$usage" || echo "FAIL SYNOPSIS lacks the usage line: $usage"
    done
} | grep . && status=1

# Options: the first column of --help's option lines, "-h,--help" or "--angle".
options=$(printf '%s\n' "$help" | sed -n 's/^ \{1,4\}\(-[-A-Za-z0-9,]*\).*/\1/p' | tr ',' '\n')
[ -n "$options" ] || fail "no option found in --help"
option_text=$(section OPTIONS)
for option in $options; do
    printf '%s\n' "$option_text" | grep -Eq -- "(^|[^-A-Za-z0-9])$option([^-A-Za-z0-9]|\$)" ||
        fail "OPTIONS lacks $option"
done

# Exit statuses: "Exit status: 0 when ..., 1 when ..., 2 for ..." in --help.
statuses=$(printf '%s\n' "$help" | awk '/^Exit status:/ { inside = 1 } inside' |
    grep -oE '(^|[ :,])[0-9]+ (when|for)' | grep -oE '[0-9]+')
[ -n "$statuses" ] || fail "no exit status found in --help"
exit_text=$(section "EXIT STATUS")
for code in $statuses; do
    printf '%s\n' "$exit_text" | grep -Eq "^ +$code( |\$)" || fail "EXIT STATUS has no entry for $code"
done

# The README's batch recipes, each line as it stands there.
examples=$(section EXAMPLES)
recipes=$(readme_sh_blocks_matching "$readme" "Scripts and batches" .) || fail "no README recipes"
[ -n "$recipes" ] || fail "no README recipe found"
printf '%s\n' "$recipes" | grep -v '^```$' | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | {
    while IFS= read -r line; do
        [ -z "$line" ] || holds_line "$examples" "$line" || echo "FAIL EXAMPLES lacks the README's line: $line"
    done
} | grep . && status=1

[ "$status" -eq 0 ] && echo "manual page: ok"
exit "$status"
