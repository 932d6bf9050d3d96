#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARG...]: a Windows program under Wine in the
# tree's own prefix, headless and quiet.  Wine's exit status is not to be
# trusted (a 32-bit program that cannot start still gives 0): callers judge
# the run by what it wrote.  ZEMVI_WINE_OVERRIDES adds DLL overrides (such
# as spoolss=d, which makes a system library unavailable).
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=${ZEMVI_WINE_OVERRIDES:+;$ZEMVI_WINE_OVERRIDES}" DISPLAY=
exec "${ZEMVI_WINE:-wine}" "$@"
