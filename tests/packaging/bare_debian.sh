#!/usr/bin/env bash
# The README's quick start on a bare Debian 12: a minimal bookworm made by
# debootstrap from the mirror this machine's package sources name, a clean
# git clone of HEAD in it, and in it, run by chroot as root exactly as the
# README writes them:
#
#   1. the set-up line (apt-get update && apt-get install -y ...);
#   2. "build and start the program", the example rosette's three channel
#      files and an output name answered on standard input: the principal
#      strain file and the summary must be the expected ones, and with no
#      terminal for the final key the status is 255;
#   3. "build and run every test": status 0, and no test skipped but those
#      that running as root makes moot.
#
# A package the README's line lacks makes 2 or 3 fail. Each command is
# timed. The bare system is kept as a tarball in /var/cache/tervalin-ci
# (TERVALIN_CI_CACHE), remade when older than 30 days; the logs of the three
# commands go to build-bare/ in the repository.
#
#   bare_debian.sh      (as root; needs debootstrap and git)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/tests/packaging/readme_blocks.sh"
suite=bookworm
cache=${TERVALIN_CI_CACHE:-/var/cache/tervalin-ci}
logs=$repo/build-bare
mkdir -p "$logs"

if [[ $(id -u) -ne 0 ]]; then
    echo "FAIL: the bare system needs root (debootstrap, chroot, mount)"
    exit 1
fi

# The first URI of a "deb" source for $suite in /etc/apt/sources.list,
# sources.list.d/*.list (one-line form) or sources.list.d/*.sources (deb822).
debian_mirror() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        awk -v suite="$suite" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
                if ($(i + 1) == suite) { print $i; exit }
            }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        awk -v suite="$suite" '
            function finish() {
                if (!found && (" " types " ") ~ / deb / && enabled != "no" && (" " suites " ") ~ (" " suite " ") &&
                    uris != "") {
                    split(uris, first, " ")
                    print first[1]
                    found = 1
                    exit
                }
                types = uris = suites = enabled = key = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { finish(); next }
            /^[ \t]/ {
                if (key == "types") types = types " " $0
                else if (key == "uris") uris = uris " " $0
                else if (key == "suites") suites = suites " " $0
                next
            }
            /^[A-Za-z][-A-Za-z0-9]*:/ {
                key = tolower(substr($0, 1, index($0, ":") - 1))
                text = substr($0, index($0, ":") + 1)
                if (key == "types") types = text
                else if (key == "uris") uris = text
                else if (key == "suites") suites = text
                else if (key == "enabled") { enabled = text; gsub(/[ \t]/, "", enabled) }
            }
            END { finish() }' "$file"
    done
}

mirror=$(debian_mirror | head -n 1)
if [[ -z $mirror ]]; then
    echo "FAIL: no deb source for $suite in /etc/apt/sources.list or sources.list.d"
    exit 1
fi
echo "mirror: $mirror"

work=$(mktemp -d /var/tmp/tervalin-bare.XXXXXX)
root=$work/root
mkdir "$root"

# Mounts made here, undone in reverse order; the folder is removed only when
# nothing is mounted under it any more.
mounts=()
cleanup() {
    local pid i
    # Processes left in the bare system (started by the commands run there).
    for pid in /proc/[0-9]*; do
        [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && kill -9 "${pid#/proc/}" 2>/dev/null
    done
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    if grep -qF " $root" /proc/mounts; then
        echo "note: $work is left in place: something is still mounted under it"
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

elapsed() { awk -v start="$1" -v end="$(date +%s.%N)" 'BEGIN { printf "%.1f", end - start }'; }

# The bare system: from the cache, or made and cached.
tarball=$cache/$suite-minbase-$(printf '%s' "$mirror" | sha256sum | cut -c1-12).tar.gz
start=$(date +%s.%N)
if [[ -f $tarball ]] && [[ -n $(find "$tarball" -mtime -30) ]]; then
    tar -xzpf "$tarball" --numeric-owner -C "$root"
    echo "bare $suite from $tarball ($(elapsed "$start") s)"
else
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
        { tail -n 30 "$logs/debootstrap.log"; echo "FAIL: debootstrap"; exit 1; }
    echo "bare $suite made by debootstrap ($(elapsed "$start") s)"
    if mkdir -p "$cache" 2>/dev/null && [[ -w $cache ]]; then
        tar -czpf "$tarball.part" --numeric-owner -C "$root" . && mv "$tarball.part" "$tarball" &&
            echo "kept as $tarball"
    fi
fi

# What any system has: processes, pseudo-terminals (the key tests use
# them), and a way to name the mirror.
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
mkdir -p "$root/dev/pts"
mount --bind /dev/pts "$root/dev/pts"
mounts+=("$root/dev/pts")
if [[ ! -c $root/dev/ptmx ]]; then
    rm -f "$root/dev/ptmx"
    ln -s pts/ptmx "$root/dev/ptmx"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

git clone --quiet --no-hardlinks "$repo" "$root/src/tervalin"
echo "HEAD: $(git -C "$root/src/tervalin" log -1 --format='%h %s')"
readme=$root/src/tervalin/README.md
apt_line=$(readme_apt_line "$readme")
start_command=$(readme_quick_start_command "$readme" "build and start the program")
test_command=$(readme_quick_start_command "$readme" "build and run every test")

# Runs $1 in the clone, in the bare system, as root, in a session of its own
# (no terminal), standard input passed on; its output into the log $2.
in_bare_system() {
    setsid --wait chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive /bin/sh -c "cd /src/tervalin && $1" >"$logs/$2" 2>&1
}
timings=()
# run NAME LOG EXPECTED_STATUS COMMAND: runs and times it, fails on another status.
run() {
    local name=$1 log=$2 expected=$3 command=$4 status=0 start
    echo "-- $name: $command"
    start=$(date +%s.%N)
    in_bare_system "$command" "$log" || status=$?
    timings+=("$(printf '%-28s %7s s' "$name" "$(elapsed "$start")")")
    echo "   status $status, $(elapsed "$start") s, log $logs/$log"
    if [[ $status -ne $expected ]]; then
        tail -n 40 "$logs/$log"
        echo "FAIL: $name ended with status $status, not $expected"
        exit 1
    fi
}

run "set-up line" setup.log 0 "$apt_line" </dev/null

# The dialogue answered on standard input; no terminal for the key: 255.
run "build and start" start.log 255 "$start_command" \
    <<<'examples/rosette_x.txt examples/rosette_45.txt examples/rosette_y.txt strains.txt'
cmp "$root/src/tervalin/strains.txt" "$root/src/tervalin/examples/expected_principal_strains.txt" ||
    { echo "FAIL: the dialogue's strains.txt is not the expected one"; exit 1; }
output=$(cat "$logs/start.log")
summary=$(cat "$root/src/tervalin/examples/expected_summary.txt")
[[ $output == *"$summary"* && $output == *" Program complete. "* ]] ||
    { tail -n 30 "$logs/start.log"; echo "FAIL: the dialogue's summary is not the expected one"; exit 1; }
echo "   the example rosette gave the expected strains.txt and summary"

run "build and run every test" test.log 0 "$test_command" </dev/null
grep -E '^[0-9]+% tests passed' "$logs/test.log" || true
# A test skipped for want of a tool hides a package the README's line lacks:
# the only skips allowed are those that running as root makes moot.
skips=$(awk '/: Skipped$/ { getline; print }' "$root/src/tervalin/build/Testing/Temporary/LastTest.log")
if printf '%s\n' "$skips" | grep -v -e '^$' -e 'root' | sort | uniq -c | grep .; then
    echo "FAIL: tests were skipped for the reasons above"
    exit 1
fi

echo "-- times in the bare $suite (2 cores):"
printf '   %s\n' "${timings[@]}" | tee "$logs/timings.txt"
