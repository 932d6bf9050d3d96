#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARG...]: a Windows program under Wine in the
# tree's own prefix, headless and quiet.  Wine's exit status is not to be
# trusted (a 32-bit program that cannot start still gives 0): callers judge
# the run by what it wrote.
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
exec "${ZEMVI_WINE:-wine}" "$@"
