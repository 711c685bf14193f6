#!/bin/sh
# The README's batch recipes, run as written on a folder of small rosettes:
# the loop over a folder and the same with xargs -P. Each rosette's file must
# equal the one a single run gives, and each JSON summary must count its rows.
#
#   folder_recipe.sh PROGRAM_FOLDER
set -eu
program_folder=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tervalin-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
PATH=$program_folder:$PATH
cd "$work"
mkdir recordings

# Three rosettes of 3 to 5 rows: x = 4i, d = 2i, y = 0 at time i.
for n in 3 4 5; do
  : > "recordings/r$n"_x.txt
  : > "recordings/r$n"_45.txt
  : > "recordings/r$n"_y.txt
  i=0
  while [ "$i" -lt "$n" ]; do
    echo "$i $((4 * i))" >> "recordings/r$n"_x.txt
    echo "$i $((2 * i))" >> "recordings/r$n"_45.txt
    echo "$i 0" >> "recordings/r$n"_y.txt
    i=$((i + 1))
  done
done

# The loop of the README.
for x in recordings/*_x.txt; do
  name=${x%_x.txt}
  tervalin -q --summary-json "$name.json" "$x" "${name}_45.txt" "${name}_y.txt" "$name.strains" || break
done

# x = 4i, d = 2i, y = 0: s = 4i, g = 0, D = (4i)^2, so e1 = 4i, e2 = 0, shear = 4i.
expected_line() {
  python3 -c "import sys; i=int(sys.argv[1]); print('%.7e  %.7e  %.7e  %.7e' % (i, 4*i, 0, 4*i))" "$1" |
    sed 's/e\([-+]\)\([0-9][0-9]\)\b/e\10\2/g'
}
status=0
for n in 3 4 5; do
  : > expected
  i=0
  while [ "$i" -lt "$n" ]; do
    expected_line "$i" >> expected
    i=$((i + 1))
  done
  if ! cmp -s expected "recordings/r$n.strains"; then
    echo "FAIL loop: recordings/r$n.strains"; diff expected "recordings/r$n.strains" || true
    status=1
  fi
  if ! grep -q "\"rows\":$n," "recordings/r$n.json"; then
    echo "FAIL loop: recordings/r$n.json"; cat "recordings/r$n.json"
    status=1
  fi
  mv "recordings/r$n.strains" "loop_r$n.strains"
done

# The xargs recipe of the README gives the same files.
ls recordings/*_x.txt | sed 's/_x\.txt$//' | xargs -P "$(nproc)" -I{} \
  tervalin -q --summary-json {}.json {}_x.txt {}_45.txt {}_y.txt {}.strains
for n in 3 4 5; do
  if ! cmp -s "loop_r$n.strains" "recordings/r$n.strains"; then
    echo "FAIL xargs: recordings/r$n.strains"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "folder recipes: ok"
exit "$status"
