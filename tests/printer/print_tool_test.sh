#!/bin/sh
# zemvi-print and zemvi-dump --planes over the sample page rendered by orvelmod.
set -e
render=$1 print=$2 dump=$3
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$render" --sample --dpi 1200 -o "$d/s.zemvi"
"$print" "$d/s.zemvi" -o "$d/pages" | grep -q '0 dots off the page'
head -c 2 "$d/pages/page-1-pen-1.pbm" | grep -q P4
"$dump" --planes "$d/s.zemvi" | grep -q '^sweep 1: .*dots'
if "$print" "$d/missing" -o "$d/x" 2>/dev/null; then exit 1; fi
