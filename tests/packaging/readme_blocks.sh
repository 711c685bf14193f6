# The README's shell code, as its readers see it: functions for sh scripts
# (source this file). Each prints what it finds on standard output, or says on
# standard error what it did not find and returns 1.
#
#   readme_sh_block README "Scripts and batches" 'xargs -0'
#     -> the ```sh block of that section holding a line that matches the
#        extended regular expression 'xargs -0', without its fences
#   readme_apt_line README
#     -> apt-get update && apt-get install -y cmake make g++ ...
#   readme_quick_start_command README 'build and run every test'
#     -> cmake -S . -B build && cmake --build build -j2 && ctest ...

# The ```sh blocks of the section "## $2" of the README $1 that hold a line
# matching the extended regular expression $3, each followed by a line ```.
readme_sh_blocks_matching() {
    awk -v section="## $2" -v pattern="$3" '
        /^## / { in_section = ($0 == section) }
        !in_section { next }
        /^```/ {
            if (fence == "") {
                fence = substr($0, 4)
                if (fence == "") fence = "plain"
                block = ""; matched = 0
            } else {
                if (fence == "sh" && matched) printf "%s```\n", block
                fence = ""
            }
            next
        }
        fence == "sh" { block = block $0 "\n"; if ($0 ~ pattern) matched = 1 }
    ' "$1"
}

# The one ```sh block of the section "## $2" holding a line that matches $3.
readme_sh_block() {
    blocks=$(readme_sh_blocks_matching "$@") || return 1
    count=$(printf '%s\n' "$blocks" | grep -c '^```$')
    if [ "$count" -ne 1 ]; then
        echo "$1: $count sh blocks of the section \"$2\" match '$3', not one" >&2
        return 1
    fi
    printf '%s\n' "$blocks" | sed '$d'
}

# The set-up line of the Quick start: one line, apt-get update then
# apt-get install -y of package names, nothing else.
readme_apt_line() {
    line=$(readme_sh_block "$1" "Quick start" '^apt-get ' | grep '^apt-get ') || return 1
    if ! printf '%s\n' "$line" |
        grep -Eqx 'apt-get update && apt-get install -y( [a-z0-9][a-z0-9+.-]*)+'; then
        echo "$1: the set-up line is not 'apt-get update && apt-get install -y PACKAGE...': $line" >&2
        return 1
    fi
    printf '%s\n' "$line"
}

# The command of the Quick start under the comment line "# $2".
readme_quick_start_command() {
    command=$(readme_sh_block "$1" "Quick start" "^# $2\$" |
        awk -v comment="# $2" 'found { print; exit } $0 == comment { found = 1 }') || return 1
    if [ -z "$command" ]; then
        echo "$1: no command under \"# $2\" in the Quick start" >&2
        return 1
    fi
    printf '%s\n' "$command"
}
