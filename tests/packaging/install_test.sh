#!/bin/sh
# cmake --install into an empty prefix puts each file where a Unix tool's
# goes, and what it installed works together:
#
# - bin/tervalin, share/man/man1/tervalin.1.gz (the page the build made),
#   share/bash-completion/completions/tervalin, and README.md, copyright,
#   changelog.gz and the examples in share/doc/tervalin;
# - the installed program reduces the installed example rosette to the
#   installed expected principal strain file;
# - its --version names the version of the changelog's latest entry.
#
#   install_test.sh CMAKE BUILD_FOLDER
set -u
cmake=$1
build=$(cd "$2" && pwd)
status=0
fail() {
    echo "FAIL $*"
    status=1
}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tervalin-install.XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    rm -f "$prefix.log"
    echo "FAIL cmake --install"
    exit 1
fi
rm -f "$prefix.log"
cd "$prefix" || exit 1

doc=share/doc/tervalin
for file in bin/tervalin share/man/man1/tervalin.1.gz share/bash-completion/completions/tervalin \
    $doc/README.md $doc/copyright $doc/changelog.gz $doc/examples/rosette_x.txt \
    $doc/examples/rosette_45.txt $doc/examples/rosette_y.txt $doc/examples/expected_principal_strains.txt; do
    [ -f "$file" ] || fail "$file was not installed"
done
[ -x bin/tervalin ] || fail "bin/tervalin is not executable"

gzip -dc share/man/man1/tervalin.1.gz | cmp -s - "$build/packaging/tervalin.1" ||
    fail "the installed manual page is not the one the build made"

if bin/tervalin -q $doc/examples/rosette_x.txt $doc/examples/rosette_45.txt \
    $doc/examples/rosette_y.txt strains.txt; then
    cmp -s strains.txt $doc/examples/expected_principal_strains.txt ||
        fail "the installed program's principal strains differ from the installed expected ones"
else
    fail "the installed program failed on the installed examples"
fi

version=$(bin/tervalin --version)
entry=$(gzip -dc $doc/changelog.gz | head -n 1)
changelog_version=$(printf '%s\n' "$entry" | sed -n 's/^tervalin (\([^)]*\)).*/\1/p')
[ "$version" = "tervalin $changelog_version" ] ||
    fail "--version says '$version', the changelog's latest entry '$entry'"

[ "$status" -eq 0 ] && echo "installed tree: ok"
exit "$status"
