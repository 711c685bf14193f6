#!/usr/bin/env bash
# The Windows package: the MinGW build of the project, cpack's .zip of it
# holding exactly tervalin.exe, the README and the examples of the
# repository under one folder, and the tervalin.exe of the zip run under
# Wine on the examples of the zip, giving the expected principal strains
# (with Windows line ends).
#
#   windows_zip.sh BUILD_FOLDER
# Needs g++-mingw-w64-x86-64, wine64 and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

cmake -S "$root" -B "$build" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
      -DTERVALIN_BUILD_TESTS=OFF -DTERVALIN_BUILD_BENCH=OFF
cmake --build "$build" -j2
rm -f "$build"/tervalin-*.zip
(cd "$build" && cpack)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
top=tervalin-$version-win64
zip=$build/$top.zip
[[ -f $zip ]] || { echo "FAIL: no $zip"; exit 1; }

# The zip's names, against those of the repository's files.
expected=$( (echo "$top/tervalin.exe"; echo "$top/README.md"; echo "$top/examples/"
             (cd "$root" && find examples -type f) | sed "s|^|$top/|") | LC_ALL=C sort)
listed=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
         "$zip" | LC_ALL=C sort)
if [[ $listed != "$expected" ]]; then
    echo "FAIL: the zip holds"; echo "$listed"; echo "instead of"; echo "$expected"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tervalin-zip.XXXXXX")
cleanup() {
    WINEPREFIX=$build/wine-prefix "$wineserver" --kill 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
python3 -m zipfile -e "$zip" "$work"
cmp "$work/$top/README.md" "$root/README.md"
for file in $(cd "$root" && find examples -type f); do
    cmp "$work/$top/$file" "$root/$file"
done

export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    timeout --kill-after=10 300 "$wine" wineboot --init </dev/null >/dev/null 2>&1
fi
cd "$work/$top"
timeout --kill-after=10 120 "$wine" tervalin.exe -q 'examples\rosette_x.txt' \
    'examples\rosette_45.txt' 'examples\rosette_y.txt' strains.txt </dev/null
sed 's/$/\r/' "$root/examples/expected_principal_strains.txt" >"$work/expected_crlf.txt"
if ! cmp strains.txt "$work/expected_crlf.txt"; then
    echo "FAIL: the zip's tervalin.exe gave other principal strains"
    exit 1
fi
timeout 60 "$wine" tervalin.exe --version </dev/null | tr -d '\r' | grep -qx "tervalin $version"
echo "Windows zip $top.zip: ok"
