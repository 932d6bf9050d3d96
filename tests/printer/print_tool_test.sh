#!/bin/sh
# zemvi-print and zemvi-dump --planes over the sample page rendered by orvelmod,
# and zemvi-print over kestrinmod's and dalmormod's.
set -e
render=$1 print=$2 dump=$3
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$render" --sample --dpi 1200 -o "$d/s.zemvi"
"$print" "$d/s.zemvi" -o "$d/pages" | grep -q '0 dots off the page'
head -c 2 "$d/pages/page-1-pen-1.pbm" | grep -q P4
"$dump" --planes "$d/s.zemvi" | grep -q '^sweep 1: .*dots'
# kestrin's print-quality settings at 600 dpi: best, normal, marvelous, draft;
for q in 0 1 3 5; do
  "$render" --module kestrin --sample --quality "$q" -o "$d/k.zemvi"
  "$print" --module kestrin "$d/k.zemvi" -o "$d/kpages" | grep -q '0 dots off the page'
done
head -c 2 "$d/kpages/page-1-pen-1.pbm" | grep -q P4
# and superdraft, whose pages are 300 dots across by 600 down.
"$render" --module kestrin --sample --quality 2 --dpi 300x600 -o "$d/k.zemvi"
"$print" --module kestrin "$d/k.zemvi" -o "$d/kpages" | grep -q '0 dots off the page'
"$render" --module dalmor --media 3 --sample -o "$d/m.zemvi"
"$print" --module dalmor "$d/m.zemvi" -o "$d/mpages" | grep -q '0 dots off the page'
head -c 2 "$d/mpages/page-1-pen-4.pbm" | grep -q P4
if "$print" --module other "$d/k.zemvi" -o "$d/x" 2>/dev/null; then exit 1; fi
if "$print" "$d/missing" -o "$d/x" 2>/dev/null; then exit 1; fi
