#!/bin/sh
# zemvi-print over a colour picture rendered by one module (orvel, kestrin or
# dalmor), and zemvi-dump --planes over the same module's stream.
set -e
render=$1 print=$2 dump=$3 module=$4
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
# Ramps of each colour and stripes of every ink, small enough to print
# quickly in a sanitizer build.
awk 'BEGIN { w = 480; h = 360; print "P3"; print w, h; print 255
  for (y = 0; y < h; y++) for (x = 0; x < w; x++)
    print int(x * 255 / (w - 1)), int(y * 255 / (h - 1)), ((x + y) % 64 < 32 ? 0 : 255) }' > "$d/picture.ppm"
case "$module" in
  orvel)
    # A 1200 dpi page (normal quality) and a 600 dpi one (draft).
    for q in 1 5; do
      dpi=1200
      [ "$q" = 5 ] && dpi=600
      "$render" --quality "$q" --dpi "$dpi" "$d/picture.ppm" -o "$d/s.zemvi"
      "$print" "$d/s.zemvi" -o "$d/pages" | grep -q '0 dots off the page'
    done
    head -c 2 "$d/pages/page-1-pen-1.pbm" | grep -q P4
    "$dump" --planes "$d/s.zemvi" | grep -q '^sweep 1: .*dots'
    "$dump" --planes --module orvel --model 2 "$d/s.zemvi" | grep -q '^sweep 1: .*dots'
    if "$print" --module other "$d/s.zemvi" -o "$d/x" 2>/dev/null; then exit 1; fi
    if "$print" "$d/missing" -o "$d/x" 2>/dev/null; then exit 1; fi
    ;;
  kestrin)
    # Its print-quality settings at 600 dpi: best, normal, marvelous, draft;
    for q in 0 1 3 5; do
      "$render" --module kestrin --quality "$q" "$d/picture.ppm" -o "$d/k.zemvi"
      "$print" --module kestrin "$d/k.zemvi" -o "$d/kpages" | grep -q '0 dots off the page'
    done
    head -c 2 "$d/kpages/page-1-pen-1.pbm" | grep -q P4
    head -c 4 "$d/kpages/page-1.png" | grep -q PNG
    "$dump" --planes --module kestrin "$d/k.zemvi" | grep -q '^sweep 1: .*dots'
    # and superdraft, whose pages are 300 dots across by 600 down.
    "$render" --module kestrin --quality 2 --dpi 300x600 "$d/picture.ppm" -o "$d/k.zemvi"
    "$print" --module kestrin "$d/k.zemvi" -o "$d/kpages" | grep -q '0 dots off the page'
    ;;
  dalmor)
    # Photo media: black, three colours and three light inks.
    "$render" --module dalmor --media 3 "$d/picture.ppm" -o "$d/m.zemvi"
    "$print" --module dalmor "$d/m.zemvi" -o "$d/mpages" | grep -q '0 dots off the page'
    head -c 2 "$d/mpages/page-1-pen-4.pbm" | grep -q P4
    "$dump" --planes --module dalmor "$d/m.zemvi" | grep -q '^sweep 1: .*dots'
    ;;
  *)
    echo "usage: print_tool_test.sh RENDER PRINT DUMP orvel|kestrin|dalmor" >&2
    exit 2
    ;;
esac
