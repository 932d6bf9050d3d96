#!/bin/sh
# render-compare.sh WINE_PREFIX WIN_BIN NATIVE_BIN WORK MODULE PAGE [ARG...]:
# renders PAGE (sample, grey or colour; sample-stdout: the sample page written
# to standard output, which must stay binary) through MODULE with the Windows
# zemvi-render.exe under Wine and with the Linux build's zemvi-render, and
# compares the two streams outside the job-id and date fields.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 winbin=$2 nativebin=$3 work=$4 module=$5 page=$6
shift 6
mkdir -p "$work"
name=$module-$page
case "$page" in
  sample|sample-stdout) input=--sample ;;
  # Small pages keep the run short: a grey ramp, and colour bars over a ramp.
  grey)
    input=$work/$name.pgm
    awk 'BEGIN { w = 320; h = 96; print "P2"; print w, h; print 255;
                 for (y = 0; y < h; y++) { line = "";
                   for (x = 0; x < w; x++) line = line " " int(255 * x / (w - 1));
                   print line } }' >"$input" ;;
  colour)
    input=$work/$name.ppm
    awk 'BEGIN { w = 320; h = 96; print "P3"; print w, h; print 255;
                 for (y = 0; y < h; y++) { line = "";
                   for (x = 0; x < w; x++) { bar = int(x / 40) % 8; v = int(255 * y / (h - 1));
                     r = (bar % 2) ? v : 255; g = (int(bar / 2) % 2) ? v : 255; b = (int(bar / 4) % 2) ? v : 255;
                     line = line " " r " " g " " b }
                   print line } }' >"$input" ;;
  *) echo "unknown page $page"; exit 2 ;;
esac
rm -f "$work/$name.win.zmv" "$work/$name.linux.zmv"
if [ "$page" = sample-stdout ]; then
  "$here/wine-run.sh" "$prefix" "$winbin/zemvi-render.exe" --module "$module" "$@" "$input" -o - >"$work/$name.win.zmv" || true
else
  "$here/wine-run.sh" "$prefix" "$winbin/zemvi-render.exe" --module "$module" "$@" "$input" -o "$work/$name.win.zmv" || true
fi
if [ ! -s "$work/$name.win.zmv" ]; then
  echo "the Windows zemvi-render.exe wrote no stream"
  exit 1
fi
"$nativebin/zemvi-render" --module "$module" "$@" "$input" -o "$work/$name.linux.zmv"
"$nativebin/zemvi-streamcmp" "$work/$name.linux.zmv" "$work/$name.win.zmv"
