#!/bin/sh
# make-prefix.sh PREFIX: creates the tree's Wine prefix once; its first start
# is slow, every later run reuses it.
set -eu
prefix=$1
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= "${ZEMVI_WINE:-wine}" wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" "${ZEMVI_WINESERVER:-wineserver}" -w 2>/dev/null || true
fi
if [ -f "$prefix/system.reg" ]; then
  echo "wine prefix ready: $prefix"
else
  echo "no wine prefix at $prefix"
  exit 1
fi
