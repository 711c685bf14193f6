#!/bin/sh
# The program's --help and --version output as help2man reads it:
#
#   help_for_man.sh PROGRAM --help
#
# prints PROGRAM's --help with its second usage line
# ("       tervalin [OPTIONS] --table FILE ...", under "Usage: tervalin ...")
# written "   or: tervalin ...", the form help2man takes for one more line of
# the synopsis. Anything else passes unchanged.
program=$1
shift
"$program" "$@" | sed 's/^ \{7\}\(tervalin \)/   or: \1/'
