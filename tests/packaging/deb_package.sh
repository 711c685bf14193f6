#!/usr/bin/env bash
# The Debian package, made by cpack from a build folder, checked as Debian
# checks packages and then used as a user would:
#
# - lintian (run as nobody) reports no error and no warning;
# - dpkg -i installs it; the installed tervalin --version names the
#   package's version, man -w finds its manual page, bash finds its
#   completion, and the example rosette it installs reduces through the
#   command line to the repository's expected principal strains and summary;
# - dpkg -r removes it and every file it installed.
#
#   deb_package.sh BUILD_FOLDER
# As root, with dpkg-dev, file, lintian and man-db installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)

rm -f "$build"/tervalin_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/tervalin_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { echo "FAIL: cpack made no one .deb"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# dpkg ARGUMENT...: dpkg, waiting up to 15 minutes while another package
# manager on the machine holds dpkg's lock.
dpkg_waiting() {
    local try output
    for ((try = 0; try < 90; try++)); do
        if output=$(dpkg "$@" 2>&1); then
            printf '%s\n' "$output"
            return 0
        fi
        [[ $output == *"lock"* ]] || break
        sleep 10
    done
    printf '%s\n' "$output"
    return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tervalin-deb.XXXXXX")
installed=no
cleanup() {
    [[ $installed == yes ]] && dpkg_waiting -r tervalin >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
cp "$deb" "$work/"

echo "-- lintian"
# Informational tags are shown; errors and warnings fail.
(cd "$work" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" \
    lintian --display-info --fail-on error,warning "$(basename "$deb")")

echo "-- dpkg -i"
if dpkg -s tervalin >/dev/null 2>&1; then
    echo "note: tervalin $(dpkg-query -W -f '${Version}' tervalin) was installed; it is replaced, then removed"
fi
installed=yes
dpkg_waiting -i "$deb"
files=$(dpkg -L tervalin)

[[ $(command -v tervalin) == /usr/bin/tervalin ]] || { echo "FAIL: tervalin is not /usr/bin/tervalin"; exit 1; }
tervalin --version
[[ $(tervalin --version) == "tervalin $version" ]] || { echo "FAIL: --version is not $version"; exit 1; }
page=$(man -w tervalin)
echo "man -w tervalin: $page"
[[ $page == /usr/share/man/man1/tervalin.1.gz ]] || { echo "FAIL: man -w gave $page"; exit 1; }
bash --norc -c 'source /usr/share/bash-completion/completions/tervalin && complete -p tervalin'

examples=/usr/share/doc/tervalin/examples
(cd "$work" && tervalin "$examples/rosette_x.txt" "$examples/rosette_45.txt" \
    "$examples/rosette_y.txt" strains.txt >summary.txt)
cmp "$work/strains.txt" "$root/examples/expected_principal_strains.txt"
# The dialogue's summary starts with two empty lines; the command line's does not.
tail -n +3 "$root/examples/expected_summary.txt" | cmp - "$work/summary.txt"
echo "the installed example rosette reduces as expected"

echo "-- dpkg -r"
dpkg_waiting -r tervalin
installed=no
left=0
while IFS= read -r file; do
    if [[ -f $file ]]; then
        echo "FAIL: $file is left after dpkg -r"
        left=1
    fi
done <<<"$files"
((left == 0)) && ! dpkg -s tervalin >/dev/null 2>&1 || { echo "FAIL: dpkg -r left tervalin behind"; exit 1; }
echo "Debian package tervalin $version: ok"
