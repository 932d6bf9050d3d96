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
# A prefix made where 32-bit programs could not run has no 32-bit system
# libraries; Wine's own are what wineboot would have put there.
wow=$prefix/drive_c/windows/syswow64
pe32=/usr/lib/i386-linux-gnu/wine/i386-windows
if [ -d "$wow" ] && [ ! -e "$wow/kernel32.dll" ] && [ -d "$pe32" ]; then
  for dll in "$pe32"/*; do
    [ -e "$wow/${dll##*/}" ] || ln -s "$dll" "$wow/${dll##*/}"
  done
fi
if [ -f "$prefix/system.reg" ]; then
  echo "wine prefix ready: $prefix"
else
  echo "no wine prefix at $prefix"
  exit 1
fi
