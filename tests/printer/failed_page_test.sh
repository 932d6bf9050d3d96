#!/bin/sh
# A page that fails part-way through the tool (error 13): what it wrote to
# standard output is a stream the printer can follow to its end, every sweep
# it announced followed by its data.  The print mode that fails is kestrin's
# one-pass mode from an override database whose advance is ADVANCE rows, not
# the 64 its windows print; an override answers every page with its first
# print mode, so the one-pass modes are its only ones.
set -e
render=$1 print=$2 dbwrite=$3 source=$4 advance=$5
db=$source/src/kestrin/db
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
mkdir -p "$d/c/fennix"
cat > "$d/entries.db" <<END
module kestrin
format 533
entries 4
entry 0 common common common common common common
entry 5617 ms600 none pm600 onepassmasks600 onepass600 none
entry 5641 msdry none pm600 onepassmasks600 onepass600 none
entry 5689 ms600 none pm300 onepassmasks300 onepass300 none
END
sed "s/Advance finished 64 600/Advance finished $advance 600/" "$db/modes.db" > "$d/modes.db"
if cmp -s "$db/modes.db" "$d/modes.db"; then
  echo "the one-pass mode's advance was not found" >&2
  exit 1
fi
"$dbwrite" --bin "$d/c/fennix/firmware.dll" "$d/entries.db" "$db/heads.db" "$d/modes.db"
# Grey all over, tall enough for many sweeps.
awk 'BEGIN { w = 64; h = 1200; print "P2"; print w, h; print 255
  for (y = 0; y < h; y++) for (x = 0; x < w; x++) print 96 }' > "$d/grey.pgm"
if ZEMVI_DRIVE_ROOT="$d" "$render" --module kestrin "$d/grey.pgm" -o - > "$d/s.zemvi" 2> "$d/err.txt"; then
  echo "the page printed: the override did not make the mode fail" >&2
  exit 1
fi
grep -q 'error 13' "$d/err.txt"
# The printer reads what came to its end (the page is not ejected), with
# the sweeps printed before the failure.
ZEMVI_DRIVE_ROOT="$d" "$print" --module kestrin "$d/s.zemvi" -o "$d/pages" > "$d/printed.txt"
grep -q '^page 1: [1-9][0-9]* sweeps' "$d/printed.txt"
