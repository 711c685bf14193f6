#!/usr/bin/env bash
# The bash completion, driven as bash drives it: the script sourced into
# bash --norc, COMP_WORDS and COMP_CWORD set, the function that
# `complete -p tervalin` names called, COMPREPLY read. Checked against the
# program itself, so an option added to the program and not to the
# completion fails here:
#
# - "-" completes to exactly the options --help prints, "--" to the long ones;
# - an option whose refusal of a wrong value names the values to take
#   ("--rosette: zz not in {rectangular,delta}", "--time-unit: ...; use s,
#   ms, us, min or h") completes to exactly those, as "--rosette " and as
#   "--rosette=" (the word split as bash splits it, and whole);
# - a number after --modulus completes to that number with each unit the
#   program's own message for a modulus without a unit names, and the
#   program accepts each of them;
# - after an option --help shows taking a FILE, and after a flag, file names
#   are offered; after an option taking anything else, no file names, and
#   each value offered there is one the program takes;
# - --plot offers SVG files and folders only; names with blanks and quotes
#   complete from their escaped or quoted beginnings; after --, names only.
#
#   completion_test.sh PROGRAM COMPLETION_SCRIPT EXAMPLES_FOLDER
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$(cd "$3" && pwd)

status=0
fail() {
    echo "FAIL $*"
    status=1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tervalin-completion.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir results
touch "two words_x.txt" "it's.svg" 'say "hi".txt' -- -odd.txt plot.SVG

# completions WORD... : COMPREPLY, sorted, one a line, for the command line
# WORD... with the cursor at the end of the last word.
completions() {
    bash --norc --noprofile -c '
        source "$1" || exit 1
        shift
        registration=$(complete -p tervalin) || exit 1
        function=${registration#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" tervalin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
        exit 0
    ' bash "$script" tervalin "$@"
}

# expect WANTED WORD... : the completion of WORD... is WANTED (lines, sorted).
expect() {
    local wanted got
    wanted=$(printf '%s\n' "$1" | LC_ALL=C sort | sed '/^$/d')
    shift
    got=$(completions "$@")
    [[ $got == "$wanted" ]] || fail "tervalin ${*@Q}: got [${got//$'\n'/ }], expected [${wanted//$'\n'/ }]"
}

lines() { printf '%s\n' "$@"; }

help=$("$program" --help) || fail "--help failed"
# The option column of --help's option lines, up to the description:
# "-n,--max-rows N", "--rosette LAYOUT:{rectangular,delta}", "--angle".
option_lines=$(printf '%s\n' "$help" | grep -E '^ {1,4}-' | sed -E 's/^ +//; s/ {2,}.*//')
all_options=$(printf '%s\n' "$option_lines" | sed -E 's/^([-A-Za-z0-9,]+).*/\1/' | tr ',' '\n')
long_options=$(printf '%s\n' "$all_options" | grep '^--')
[[ -n $long_options ]] || fail "no option found in --help"

expect "$all_options" -
expect "$long_options" --
for option in $long_options; do
    [[ $(completions "$option") == *"$option"* ]] || fail "$option does not complete to itself"
done

# The values the program names when it refuses the value zz of option $1:
# "--rosette: zz not in {rectangular,delta}" or "...; use s, ms, us, min or h".
# None when it names none.
named_values() {
    local message text
    message=$("$program" "$1" zz x d y out 2>&1 >/dev/null)
    if [[ $message == *" not in {"*"}"* ]]; then
        text=${message#* not in \{}
        text=${text%%\}*}
        printf '%s\n' ${text//,/ }
    elif [[ $message == *"; use "* ]]; then
        text=${message##*; use }
        text=${text%% (see*}
        printf '%s\n' ${text//,/} | grep -vx or
    fi
}

# Every option line: the option, and the name of its value if it takes one
# (CLI11 may add ":{a,b}", ":NONNEGATIVE", "Needs: ..." or "Excludes: ...").
while read -r names value _; do
    option=${names##*,}
    value=${value%%:*}
    case $value in
        FILE)
            # A name of a file, or of a folder on the way to one.
            got=$(completions "$option" "")
            [[ $got == *"it's.svg"* && $got == *results* ]] || fail "$option offers no file names: [$got]"
            ;;
        "" | Needs | Excludes)
            # A flag: what follows is a channel file or another option.
            got=$(completions "$option" "")
            [[ $got == *"two words_x.txt"* ]] || fail "no file names after the flag $option: [$got]"
            ;;
        *)
            # A number, names, a unit or a value with its unit: no file
            # names; where the program's refusal of a value names the
            # values to use, exactly those, as "--option value", as
            # "--option=value" split as bash splits it, and whole.
            got=$(completions "$option" "")
            [[ $got != *"two words_x.txt"* ]] || fail "$option $value: file names offered: [$got]"
            values=$(named_values "$option")
            if [[ -n $values ]]; then
                expect "$values" "$option" ""
                expect "$values" "$option" =
                first=$(printf '%s\n' "$values" | head -n 1)
                start=${first:0:${#first}-1}
                expect "$(printf '%s\n' "$values" | awk -v start="$start" 'index($0, start) == 1')" \
                    "$option" = "$start"
                expect "$option=$first" "$option=$first"
            fi
            ;;
    esac
done <<<"$option_lines"
for option in --rosette --format --delimiter; do
    [[ -n $(named_values "$option") ]] || fail "the program names no values for $option"
done

# Every value completed, for nothing typed and for a 1, is one the program
# takes: no usage error (status 2) on the example rosette but that of an
# option needing another.
while read -r names value _; do
    option=${names##*,}
    case ${value%%:*} in
        "" | FILE | Needs | Excludes) continue ;;
    esac
    for typed in "" 1; do
        for completed in $(completions "$option" "$typed"); do
            message=$("$program" -q "$option" "$completed" "$examples/rosette_x.txt" \
                "$examples/rosette_45.txt" "$examples/rosette_y.txt" /dev/null 2>&1 >/dev/null)
            # "--modulus requires --poisson" is no refusal of the value.
            (($? != 2)) || [[ $message == "tervalin: $option requires "* ]] ||
                fail "the program refuses the completed $option $completed: $message"
        done
    done
done <<<"$option_lines"

# --modulus: the units are those the program's message for a bare number names.
message=$("$program" --modulus 200 --poisson 0.3 x d y out 2>&1 >/dev/null)
unit_text=${message#*a unit of }
units=$(printf '%s\n' "${unit_text%% (see*}" | sed 's/,/ /g; s/ or / /' | tr -s ' ' '\n' | sed '/^$/d')
[[ $(printf '%s\n' "$units" | wc -l) -ge 2 ]] || fail "no units in the program's message: $message"
expect "$(printf '200%s\n' $units)" --modulus 200
expect "$(printf '29e6%s\n' $units)" --modulus 29e6
expect "$(printf '%s\n' $units | grep '^k' | sed 's/^/1.5/')" --modulus 1.5k
expect "" --modulus ""
for modulus in $(completions --modulus 200); do
    "$program" -q --modulus "$modulus" --poisson 0.3 "$examples/rosette_x.txt" \
        "$examples/rosette_45.txt" "$examples/rosette_y.txt" /dev/null ||
        fail "the program refuses the completed --modulus $modulus"
done

# File names.
expect "$(lines "it's.svg" plot.SVG results)" --plot ""
expect "$(lines "two words_x.txt")" "two\ w"
expect "$(lines "two words_x.txt")" "'two w"
expect "$(lines 'say "hi".txt')" '"say'
expect "$(lines "it's.svg")" "it\'"
expect "$(lines -odd.txt)" -- -o
expect "$(lines --quiet)" -q --qu
expect "$(lines "say \"hi\".txt")" --table "sa"
expect "$(lines -odd.txt)" --summary-json -o

((status == 0)) && echo "bash completion: ok"
exit "$status"
