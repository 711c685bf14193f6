# bash completion for tervalin                              -*- shell-script -*-
#
# Completes the options `tervalin --help` prints, the values of those that
# take one from a set (--rosette, --format, --delimiter, --strain-unit,
# --time-unit), the gauges of --invert, the units after the number of
# --modulus and of the times of --from, --to and --zero, SVG names and
# folders after --plot, nothing after the options that take other numbers
# or column names, and file names everywhere else.
# Installed as share/bash-completion/completions/tervalin, where
# bash-completion loads it the first time tervalin is completed; it needs
# nothing of bash-completion, so `source tervalin.bash` works as well.
#
#   tervalin --ro<Tab>            -> --rosette
#   tervalin --rosette <Tab>      -> delta  rectangular
#   tervalin --format=c<Tab>      -> --format=classic  --format=csv
#   tervalin --modulus 200<Tab>   -> 200GPa  200MPa  200Msi  200ksi  200psi
#   tervalin --from 2m<Tab>       -> 2min  2ms
#   tervalin --invert x,<Tab>     -> x,d  x,y
#   tervalin --plot r<Tab>        -> run.svg  results/
#   tervalin two\ w<Tab>          -> two\ words_x.txt

# The name typed so far as the file system spells it: an opening quote
# dropped, backslash escapes undone. Into REPLY.
_tervalin_dequote() {
    local text=$1 i
    REPLY=
    case $text in
        \'*) REPLY=${text#\'} ;;
        \"*) REPLY=${text#\"} ;;
        *)
            for ((i = 0; i < ${#text}; i++)); do
                if [[ ${text:i:1} == \\ ]]; then
                    ((i++))
                fi
                REPLY+=${text:i:1}
            done
            ;;
    esac
}

# File names starting with $1; with $2, only those matching the pattern $2,
# and folders. Into COMPREPLY, one name an element, as the file system spells
# them (readline quotes them: -o filenames).
_tervalin_files() {
    local IFS=$'\n' REPLY
    _tervalin_dequote "$1"
    compopt -o filenames 2>/dev/null
    if [[ -n ${2-} ]]; then
        COMPREPLY=($(compgen -d -- "$REPLY") $(compgen -f -X "!$2" -- "$REPLY"))
    else
        COMPREPLY=($(compgen -f -- "$REPLY"))
    fi
}

_tervalin() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev= prefix= word i
    local IFS=$' \t\n'
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --option=value: with = among COMP_WORDBREAKS (bash's default) the words
    # are --option, = and value; without, one word.
    if [[ $cur == = ]] && ((COMP_CWORD > 1)); then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        prefix=$prev=
        cur=${cur#*=}
    fi
    COMPREPLY=()

    case $prev in
        --rosette)
            COMPREPLY=($(compgen -P "$prefix" -W 'rectangular delta' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -P "$prefix" -W 'classic csv' -- "$cur"))
            return
            ;;
        --delimiter)
            COMPREPLY=($(compgen -P "$prefix" -W 'comma semicolon tab space' -- "$cur"))
            return
            ;;
        --strain-unit)
            COMPREPLY=($(compgen -P "$prefix" -W 'um/m ue ppm mm/m % m/m in/in' -- "$cur"))
            return
            ;;
        --time-unit)
            COMPREPLY=($(compgen -P "$prefix" -W 's ms us min h' -- "$cur"))
            return
            ;;
        --modulus)
            # The number typed, then each unit the program knows.
            if [[ $cur =~ ^[+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)? ]]; then
                local number=${BASH_REMATCH[0]}
                COMPREPLY=($(compgen -P "$prefix" -W "${number}GPa ${number}MPa ${number}psi \
                    ${number}ksi ${number}Msi" -- "$cur"))
            fi
            return
            ;;
        --from | --to | --zero)
            # A time: the number typed, alone (seconds; for --zero a count
            # of rows, a whole number) or with each unit of time.
            if [[ $cur =~ ^[+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)? ]]; then
                local number=${BASH_REMATCH[0]} bare=
                [[ $prev != --zero || $number =~ ^[0-9]+$ ]] && bare=$number
                COMPREPLY=($(compgen -P "$prefix" -W "$bare ${number}s ${number}ms ${number}us \
                    ${number}min ${number}h" -- "$cur"))
            fi
            return
            ;;
        --invert)
            # Gauges, comma-separated: those not named yet after the last comma.
            local gauges='x d y' done_part=${cur%"${cur##*,}"} gauge
            for word in "${COMP_WORDS[@]}"; do
                [[ $word == delta ]] && gauges='a b c'
            done
            for gauge in $gauges; do
                [[ ,$done_part == *,$gauge,* ]] || COMPREPLY+=("$prefix$done_part$gauge")
            done
            COMPREPLY=($(compgen -W "${COMPREPLY[*]}" -- "$prefix$cur"))
            return
            ;;
        --plot)
            _tervalin_files "$cur" '*.[sS][vV][gG]'
            return
            ;;
        --summary-json | --table)
            _tervalin_files "$cur"
            return
            ;;
        -n | --max-rows | --poisson | --columns | --time-tolerance | --offsets | --gauge-factor | \
            --transverse-sensitivity | --kt-poisson | --angle-min-shear)
            # Numbers, or the table's column names: nothing to offer.
            return
            ;;
    esac

    # After --, names only.
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $cur == -* ]] && ((i == COMP_CWORD)) && [[ -z $prefix ]]; then
        COMPREPLY=($(compgen -W '-h --help -V --version -n --max-rows -q --quiet
            --summary-json --rosette --angle --modulus --poisson --format --plot --table
            --columns --delimiter --decimal-comma --decimal-point --strain-unit --time-unit
            --time-tolerance --pair-by-position --skip-bad-rows --invert --zero --offsets
            --gauge-factor --transverse-sensitivity --kt-poisson --from --to --gauges
            --angle-min-shear -v --verbose' -- "$cur"))
        return
    fi
    _tervalin_files "$cur"
}

complete -F _tervalin tervalin
