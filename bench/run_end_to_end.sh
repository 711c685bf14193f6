#!/bin/sh
# Times the whole program, in the dialogue and in argument mode, against the
# stdio yardstick and the plain I/O floor on generated 1,000,000-row records;
# checks peak memory and line counts on 10,000,000-row ones (argument mode
# streams every row, the dialogue stops at its limit); and reduces a batch of
# 200 small rosettes with xargs -P 2. Builds nothing: pass the build folder
# (default build).
#
#   bench/run_end_to_end.sh [BUILD_DIR] [RUNS]
set -eu

build=${1:-build}
runs=${2:-5}
program=$build/tervalin
tools=$build/bench
rows=1000000
big_rows=10000000

for tool in "$program" "$tools/make_channels" "$tools/classic_baseline" "$tools/measure_run"; do
    if [ ! -x "$tool" ]; then
        echo "run_end_to_end: $tool is missing; build $build first" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tervalin_e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# measure NAME [measure_run options] -- COMMAND...: runs it $runs times,
# appending "seconds kib status" lines to $work/NAME.times.
measure() {
    name=$1
    shift
    : > "$work/$name.times"
    i=0
    while [ "$i" -lt "$runs" ]; do
        rm -f "$work"/*.out
        "$tools/measure_run" "$@" >> "$work/$name.times"
        i=$((i + 1))
    done
}

# median FILE COLUMN
median() {
    sort -n -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Every run must end as expected: a run that failed fast would look fast.
expect_status() {
    if awk -v s="$2" '$3 != s { bad = 1 } END { exit !bad }' "$work/$1.times"; then
        echo "run_end_to_end: $1 ended with an unexpected status:" >&2
        cat "$work/$1.times" >&2
        exit 1
    fi
}

least() {
    sort -n -k "$2,$2" "$1" | awk -v c="$2" 'NR == 1 { print $c }'
}

row() {
    printf '%-34s %10.3f %10.3f %10.3f %12.1f\n' "$1" "$(median "$work/$2.times" 1)" \
        "$(least "$work/$2.times" 1)" "$(median "$work/$2.times" 4)" \
        "$(median "$work/$2.times" 2 | awk '{ print $1 / 1024 }')"
}

echo "generating channel files in $work ..."
"$tools/make_channels" --rows "$rows" "$work/m" > /dev/null
"$tools/make_channels" --rows "$rows" --exponent --crlf "$work/e" > /dev/null
"$tools/make_channels" --rows "$big_rows" "$work/g" > /dev/null
for prefix in m e g; do
    printf '%s_x.txt %s_45.txt %s_y.txt %s\n' "$work/$prefix" "$work/$prefix" "$work/$prefix" \
        "$work/$prefix.out" > "$work/$prefix.names"
done

# With no controlling terminal the final key wait returns at once with 255.
measure program --setsid --in "$work/m.names" -- "$program"
cp "$work/m.out" "$work/program.result"
expect_status program 255
measure program_exp --setsid --in "$work/e.names" -- "$program"
expect_status program_exp 255
measure baseline -- "$tools/classic_baseline" \
    "$work/m_x.txt" "$work/m_45.txt" "$work/m_y.txt" "$work/baseline.out"
cp "$work/baseline.out" "$work/baseline.result"
expect_status baseline 0
out_bytes=$(wc -c < "$work/program.result")
measure floor -- sh -c "cat '$work/m_x.txt' '$work/m_45.txt' '$work/m_y.txt' > /dev/null &&
    head -c $out_bytes /dev/zero > '$work/floor.out'"
expect_status floor 0
measure program_big --setsid --in "$work/g.names" --err "$work/big.err" -- "$program"
expect_status program_big 255

# Argument mode: the same rows streamed straight to the file, no row limit.
measure args -- "$program" -q "$work/m_x.txt" "$work/m_45.txt" "$work/m_y.txt" "$work/args.out"
cp "$work/args.out" "$work/args.result"
expect_status args 0
measure args_big -- "$program" -q "$work/g_x.txt" "$work/g_45.txt" "$work/g_y.txt" \
    "$work/args_big.out"
expect_status args_big 0
args_big_lines=$(wc -l < "$work/args_big.out")
rm -f "$work/args_big.out"

# The same rows as one exported table (time and the three strains, tab-separated).
paste "$work/m_y.txt" "$work/m_x.txt" "$work/m_45.txt" |
    awk -F'\t' 'BEGIN { OFS = "\t"; print "Time [s]", "X", "D", "Y" } { print $1, $4, $6, $2 }' \
    > "$work/table.txt"
measure table -- "$program" -q --table "$work/table.txt" "$work/table.out"
expect_status table 0
table_same=$(cmp -s "$work/table.out" "$work/program.result" && echo yes || echo NO)
# As exports come: a date and a status column beside them, never converted.
awk -F'\t' 'BEGIN { OFS = "\t" } NR == 1 { print "Date", $0, "Status"; next }
    { print "2026-12-12", $0, "ok" }' "$work/table.txt" > "$work/export.txt"
measure export -- "$program" -q --table "$work/export.txt" --columns 2,3,4,5 "$work/export.out"
expect_status export 0
# Compressed: the same table through zlib as it streams.
gzip -6 -c "$work/table.txt" > "$work/table.txt.gz"
measure table_gz -- "$program" -q --table "$work/table.txt.gz" "$work/table_gz.out"
expect_status table_gz 0
table_gz_same=$(cmp -s "$work/table_gz.out" "$work/program.result" && echo yes || echo NO)
# Time stamps in place of seconds: clock times 1 ms apart from 10:00:00.
awk -F'\t' 'BEGIN { OFS = "\t" } NR == 1 { print; next }
    { ms = NR - 2; s = 36000 + int(ms / 1000); printf "%02d:%02d:%02d.%03d", int(s / 3600),
      int(s % 3600 / 60), s % 60, ms % 1000; print "", $2, $3, $4 }' "$work/table.txt" \
    > "$work/stamped.txt"
measure stamped -- "$program" -q --table "$work/stamped.txt" "$work/stamped.out"
expect_status stamped 0
# Every correction at once: the zero window read first, then the file again.
# The same columns as the plain table run, so the ratio is the corrections'
# cost alone (an angle column would add its own formatting).
measure corrected -- "$program" -q --table "$work/table.txt" --invert d --zero 1000 \
    --gauge-factor 2.0:2.10 --transverse-sensitivity 0.02,0.03,0.01 --from 0.5 \
    "$work/corrected.out"
expect_status corrected 0

# The chart of 10,000,000 rows: its size and the memory it takes.
measure plot_big -- "$program" -q --plot "$work/big.svg" "$work/g_x.txt" "$work/g_45.txt" \
    "$work/g_y.txt" /dev/null
expect_status plot_big 0
plot_kib=$(wc -c < "$work/big.svg" | awk '{ printf "%.0f", $1 / 1024 }')

# A batch: 200 rosettes of 10,000 rows, two at a time, as the README shows it.
batch_count=200
mkdir -p "$work/batch"
"$tools/make_channels" --rows 10000 "$work/batch/r0" > /dev/null
i=1
while [ "$i" -lt "$batch_count" ]; do
    for gauge in x 45 y; do
        ln "$work/batch/r0_$gauge.txt" "$work/batch/r${i}_$gauge.txt"
    done
    i=$((i + 1))
done
batch_start=$(date +%s.%N)
ls "$work/batch" | sed -n 's/_x\.txt$//p' | xargs -P 2 -I{} \
    "$program" -q "$work/batch/{}_x.txt" "$work/batch/{}_45.txt" "$work/batch/{}_y.txt" \
    "$work/batch/{}.strains"
batch_end=$(date +%s.%N)
batch_done=$(ls "$work/batch" | grep -c '\.strains$' || true)

in_mib=$(cat "$work"/m_*.txt | wc -c | awk '{ printf "%.1f", $1 / 1048576 }')
echo
echo "note from the 10,000,000-row run: $(cat "$work/big.err")"
echo "$rows rows, $in_mib MiB of channel files in, $out_bytes bytes out; median of $runs runs"
# Other work on the machine stretches wall times; the best run and the CPU
# time show how much.
printf '%-34s %10s %10s %10s %12s\n' "run" "wall s" "best s" "cpu s" "peak RSS MiB"
row "tervalin" program
row "tervalin (exponent, CRLF input)" program_exp
row "classic_baseline (fscanf/fprintf)" baseline
row "I/O floor (cat in, write out)" floor
row "tervalin, 10,000,000-row files" program_big
row "tervalin -q X D Y OUT (arguments)" args
row "arguments, 10,000,000 rows" args_big
row "--table, the same 1M rows" table
row "--table, with date and status" export
row "--table, gzip" table_gz
row "--table, clock time stamps" stamped
row "--table, every correction" corrected
row "--plot, 10,000,000 rows" plot_big
echo

verdict() {  # VALUE LIMIT
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "ok" : "OVER") }'
}
t_program=$(median "$work/program.times" 1)
t_baseline=$(median "$work/baseline.times" 1)
t_floor=$(median "$work/floor.times" 1)
r_baseline=$(awk -v a="$t_program" -v b="$t_baseline" 'BEGIN { printf "%.3f", a / b }')
r_floor=$(awk -v a="$t_program" -v b="$t_floor" 'BEGIN { printf "%.2f", a / b }')
c_program=$(median "$work/program.times" 4)
c_baseline=$(median "$work/baseline.times" 4)
c_floor=$(median "$work/floor.times" 4)
rc_baseline=$(awk -v a="$c_program" -v b="$c_baseline" 'BEGIN { printf "%.3f", a / b }')
rc_floor=$(awk -v a="$c_program" -v b="$c_floor" 'BEGIN { printf "%.2f", a / b }')
big_mib=$(median "$work/program_big.times" 2 | awk '{ printf "%.1f", $1 / 1024 }')
printf '%-34s %10s   target <= %-6s %s\n' "tervalin / baseline, wall" "$r_baseline" "0.167" \
    "$(verdict "$r_baseline" 0.1667)"
printf '%-34s %10s   target <= %-6s %s\n' "tervalin / I/O floor, wall" "$r_floor" "2.5" \
    "$(verdict "$r_floor" 2.5)"
printf '%-34s %10s   (CPU time)\n' "tervalin / baseline, CPU" "$rc_baseline"
printf '%-34s %10s   (CPU time)\n' "tervalin / I/O floor, CPU" "$rc_floor"
printf '%-34s %10s   target <= %-6s %s\n' "peak RSS on 10,000,000 rows, MiB" "$big_mib" "40" \
    "$(verdict "$big_mib" 40)"
t_args=$(median "$work/args.times" 1)
ra_baseline=$(awk -v a="$t_args" -v b="$t_baseline" 'BEGIN { printf "%.3f", a / b }')
ra_floor=$(awk -v a="$t_args" -v b="$t_floor" 'BEGIN { printf "%.2f", a / b }')
args_mib=$(median "$work/args.times" 2 | awk '{ printf "%.1f", $1 / 1024 }')
args_big_mib=$(median "$work/args_big.times" 2 | awk '{ printf "%.1f", $1 / 1024 }')
printf '%-34s %10s   target <= %-6s %s\n' "arguments / baseline, wall" "$ra_baseline" "0.125" \
    "$(verdict "$ra_baseline" 0.125)"
printf '%-34s %10s   target <= %-6s %s\n' "arguments / I/O floor, wall" "$ra_floor" "2" \
    "$(verdict "$ra_floor" 2)"
printf '%-34s %10s   target <= %-6s %s\n' "arguments peak RSS, 1M rows, MiB" "$args_mib" "4" \
    "$(verdict "$args_mib" 4)"
printf '%-34s %10s   target <= %-6s %s\n' "arguments peak RSS, 10M rows, MiB" "$args_big_mib" "4" \
    "$(verdict "$args_big_mib" 4)"
printf '%-34s %10s   expected %s %s\n' "arguments, 10M rows: output lines" "$args_big_lines" \
    "$big_rows" "$( [ "$args_big_lines" -eq "$big_rows" ] && echo ok || echo WRONG)"
args_same=$(cmp -s "$work/args.result" "$work/program.result" && echo yes || echo NO)
printf '%-34s %10s\n' "arguments file = dialogue file" "$args_same"
# Input bytes a second of whole runs (the writing of the same 1M lines included).
channel_bytes=$(cat "$work"/m_*.txt | wc -c)
table_bytes=$(wc -c < "$work/table.txt")
export_bytes=$(wc -c < "$work/export.txt")
per_second() {  # BYTES TIMES_NAME
    awk -v b="$1" -v t="$(median "$work/$2.times" 1)" 'BEGIN { printf "%.0f", b / t / 1048576 }'
}
channel_rate=$(per_second "$channel_bytes" args)
table_rate=$(per_second "$table_bytes" table)
export_rate=$(per_second "$export_bytes" export)
t_table=$(median "$work/table.times" 1)
printf '%-34s %10s   channel files %s MiB/s %s\n' "--table (date, status) in MiB/s" \
    "$export_rate" "$channel_rate" "$(verdict "$channel_rate" "$export_rate")"
printf '%-34s %10s   (%s input bytes a row against %s: the same lines to write)\n' \
    "--table (4 columns) in MiB/s" "$table_rate" "$((table_bytes / rows))" \
    "$((channel_bytes / rows))"
printf '%-34s %10s   channel files %s s %s\n' "--table (4 columns), wall s" "$t_table" \
    "$t_args" "$(verdict "$t_table" "$t_args")"
printf '%-34s %10s\n' "--table file = channel files' file" "$table_same"
t_table_gz=$(median "$work/table_gz.times" 1)
r_gzip=$(awk -v a="$t_table_gz" -v b="$t_table" 'BEGIN { printf "%.2f", a / b }')
gz_mib=$(median "$work/table_gz.times" 2 | awk '{ printf "%.1f", $1 / 1024 }')
printf '%-34s %10s   target <= %-6s %s\n' "--table gzip / plain, wall" "$r_gzip" "2" \
    "$(verdict "$r_gzip" 2)"
printf '%-34s %10s   target <= %-6s %s\n' "--table gzip peak RSS, MiB" "$gz_mib" "4" \
    "$(verdict "$gz_mib" 4)"
printf '%-34s %10s\n' "--table gzip file = plain's file" "$table_gz_same"
t_stamped=$(median "$work/stamped.times" 1)
printf '%-34s %10s   plain seconds %s s\n' "--table clock stamps, wall s" "$t_stamped" "$t_table"
t_corrected=$(median "$work/corrected.times" 1)
r_corrected=$(awk -v a="$t_corrected" -v b="$t_table" 'BEGIN { printf "%.2f", a / b }')
corrected_mib=$(median "$work/corrected.times" 2 | awk '{ printf "%.1f", $1 / 1024 }')
printf '%-34s %10s   target <= %-6s %s\n' "every correction / none, wall" "$r_corrected" "1.2" \
    "$(verdict "$r_corrected" 1.2)"
printf '%-34s %10s   target <= %-6s %s\n' "every correction, peak RSS MiB" "$corrected_mib" "4" \
    "$(verdict "$corrected_mib" 4)"
plot_mib=$(median "$work/plot_big.times" 2 | awk '{ printf "%.1f", $1 / 1024 }')
printf '%-34s %10s   target < 400 %s\n' "--plot on 10M rows: SVG KiB" "$plot_kib" \
    "$(verdict "$plot_kib" 399)"
printf '%-34s %10s\n' "--plot on 10M rows: peak RSS MiB" "$plot_mib"
batch_rate=$(awk -v n="$batch_done" -v a="$batch_start" -v b="$batch_end" \
    'BEGIN { printf "%.0f", n / (b - a) }')
printf '%-34s %10s   (%s of %s rosettes of 10,000 rows, xargs -P 2)\n' "batch, rosettes per second" \
    "$batch_rate" "$batch_done" "$batch_count"

lines=$(wc -l < "$work/program.result")
printf '%-34s %10s   expected %s %s\n' "output lines" "$lines" "$rows" \
    "$( [ "$lines" -eq "$rows" ] && echo ok || echo WRONG)"
# The yardstick writes two-digit exponents, padded to 14; with those widened
# the texts agree except where the program's two-stage rounding differs
# from glibc's single rounding.
sed -e 's/e\([-+]\)\([0-9][0-9]\)\( \|$\)/e\10\2\3/g' -e 's/^ //' -e 's/   \([0-9]\)/  \1/g' \
    "$work/baseline.result" > "$work/baseline.widened"
differing=$(diff "$work/baseline.widened" "$work/program.result" | grep -c '^>' || true)
printf '%-34s %10s\n' "lines differing from baseline" "$differing"
