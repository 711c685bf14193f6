#!/usr/bin/env bash
# The batch recipes of the README's "Scripts and batches", taken from the
# README and run as written there (sh -c, the program on PATH) on a folder of
# small rosettes whose names hold blanks, quotes, apostrophes, a backslash,
# shell characters and a line end:
#
# - the folder loop, xargs -0 and GNU parallel each write every rosette's
#   principal strain file, equal to the one computed here, and its JSON
#   summary with its row count, and no other file;
# - the loop stops at the first rosette that fails, and the shell it runs in
#   goes on (break, not exit);
# - xargs and parallel go on with the other rosettes and end with status 123
#   and 1 (one failed rosette).
#
#   readme_recipes.sh PROGRAM_FOLDER README
set -u
program_folder=$(cd "$1" && pwd) || exit 1
readme=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../packaging/readme_blocks.sh"

for tool in parallel python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed (the README's set-up line names it)"
        exit 1
    fi
done

section="Scripts and batches"
loop=$(readme_sh_block "$readme" "$section" '^for x in ') || exit 1
xargs_recipe=$(readme_sh_block "$readme" "$section" 'xargs ') || exit 1
parallel_recipe=$(readme_sh_block "$readme" "$section" '(^|[ |])parallel ') || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/tervalin-batch.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export PATH=$program_folder:$PATH
# GNU parallel keeps its state there, not in the user's home.
export PARALLEL_HOME=$work/parallel-home
cd "$work" || exit 1

names=(plain "two words" "it's" 'say "hi"' 'back\slash $HOME *' $'line\nend')

# Rosette number k (from 1) has k + 2 rows; row i holds x = (k + 1) i,
# d = x / 2, y = 0 at time i / 100. Then g = 2d - x - y = 0 and
# D = (x - y)^2 + g^2 = x^2: e1 = x, e2 = 0, max shear = x.
python3 - "${names[@]}" <<'EOF'
import os, sys

def field(value):
    # %14.7e with a three-digit exponent, as the principal strain file has it.
    mantissa, exponent = ('%.7e' % value).split('e')
    return '%se%s%03d' % (mantissa, exponent[0], abs(int(exponent)))

os.makedirs('template/recordings')
os.makedirs('expected')
for k, name in enumerate(sys.argv[1:], start=1):
    rows = range(k + 2)
    channels = {'x': [(k + 1) * i for i in rows], '45': [(k + 1) * i / 2 for i in rows],
                'y': [0 for i in rows]}
    for channel, strains in channels.items():
        with open('template/recordings/%s_%s.txt' % (name, channel), 'w') as f:
            f.writelines('%g %g\n' % (i / 100, s) for i, s in zip(rows, strains))
    with open('expected/%d.strains' % k, 'w') as f:
        f.writelines('  '.join(field(v) for v in (i / 100, x, 0.0, x)) + '\n'
                     for i, x in zip(rows, channels['x']))
EOF

status=0
fail() {
    echo "FAIL $*"
    status=1
}

# Runs recipe $2 (named $1) in a fresh copy of the template folder; then
# every rosette must have its two outputs, right, and nothing else be there.
check_recipe() {
    local what=$1 recipe=$2 k name json
    rm -rf run && cp -R template run || exit 1
    (cd run && sh -c "$recipe") >"$what.out" 2>&1 || fail "$what: status $?: $(cat "$what.out")"
    for k in "${!names[@]}"; do
        name=run/recordings/${names[k]}
        if ! cmp -s "expected/$((k + 1)).strains" "$name.strains"; then
            fail "$what: ${names[k]@Q}.strains differs from the principal strains computed here"
        fi
        json=$(cat "$name.json" 2>/dev/null)
        [[ $json == *"\"rows\":$((k + 3)),"* ]] || fail "$what: ${names[k]@Q}.json: ${json:-missing}"
    done
    local count
    count=$(find run -type f -printf x | wc -c)
    ((count == 5 * ${#names[@]})) ||
        fail "$what: $count files, not $((5 * ${#names[@]})): $(cd run && find . -type f | sort)"
}

check_recipe loop "$loop"
check_recipe xargs "$xargs_recipe"
check_recipe parallel "$parallel_recipe"

# A folder of three rosettes a, b, c where b has no 45 degree file.
make_broken_folder() {
    rm -rf run && mkdir -p run/recordings || exit 1
    local n c
    for n in a b c; do
        for c in x 45 y; do
            printf '0 0\n0.01 4\n' >"run/recordings/${n}_$c.txt"
        done
    done
    rm run/recordings/b_45.txt
}

# The loop stops at b, and the shell it was pasted into goes on.
make_broken_folder
out=$(cd run && sh -c "$loop
echo the shell goes on" 2>&1)
[[ $out == *"the shell goes on"* ]] || fail "loop: the shell ended with the failed rosette: $out"
[[ $out == *"cannot open"*"b_45.txt"* ]] || fail "loop: no message for b: $out"
[[ -f run/recordings/a.strains ]] || fail "loop: a was not done"
[[ ! -e run/recordings/b.strains && ! -e run/recordings/c.strains ]] ||
    fail "loop: went on after the failed rosette"

# xargs and parallel do a and c, and say by their status that one failed.
for recipe in xargs parallel; do
    make_broken_folder
    if [[ $recipe == xargs ]]; then text=$xargs_recipe expected=123; else text=$parallel_recipe expected=1; fi
    (cd run && sh -c "$text") >/dev/null 2>&1
    got=$?
    ((got == expected)) || fail "$recipe: status $got with one failed rosette, not $expected"
    [[ -f run/recordings/a.strains && -f run/recordings/c.strains ]] ||
        fail "$recipe: the rosettes beside the failed one were not done"
done

((status == 0)) && echo "README batch recipes: ok"
exit "$status"
