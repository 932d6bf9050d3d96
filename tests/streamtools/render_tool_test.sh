#!/usr/bin/env bash
# The host tool end to end: the sample page through each module reads back as
# a whole stream, and bad input leaves no output file behind.
set -euo pipefail
render=$1
dump=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each module at the resolution its print modes print, its default.
for module in orvel kestrin dalmor; do
  "$render" --module "$module" --sample -o "$work/$module.zemvi"
  "$dump" "$work/$module.zemvi" > "$work/$module.txt"
  grep -q 'load page' "$work/$module.txt"
  tail -n 1 "$work/$module.txt" | grep -q 'end-job mode'
done

# A page at a resolution the print mode does not print is refused, naming the
# one it prints at.
for module in orvel:600 kestrin:300; do
  if "$render" --module "${module%:*}" --sample --dpi "${module#*:}" -o "$work/refused.zemvi" 2> "$work/err.txt"; then
    echo "$module printed" >&2
    exit 1
  fi
  grep -q "takes [0-9x]* dpi, not ${module#*:}" "$work/err.txt"
  if ls "$work"/refused.zemvi* > /dev/null 2>&1; then
    echo "left a refused $module page behind" >&2
    exit 1
  fi
done

# An output that cannot be written is named as the cause, and no file stays behind.
if (trap '' XFSZ; ulimit -f 2; "$render" --sample -o "$work/cut.zemvi" 2> "$work/err.txt"); then
  echo "accepted a cut output" >&2
  exit 1
fi
grep -q '^zemvi-render: cannot write the output' "$work/err.txt"
if ls "$work"/cut.zemvi* > /dev/null 2>&1; then
  echo "left a cut output behind" >&2
  exit 1
fi

printf 'P5\n4 4\n255\nab' > "$work/short.pgm"
printf 'P2\n2 2\n255\n0 255\n255 0\n' > "$work/good.pgm"
printf 'P3\n2 1\n255\n255 0 0 0 0 255\n' > "$work/good.ppm"

# A colour page of the module with a photo pen carries black and three
# colours, on photo media also three light colours; elsewhere its three
# colours alone.
"$render" --module dalmor --media 3 "$work/good.ppm" -o "$work/photo.zemvi"
"$dump" "$work/photo.zemvi" | grep 'load page' | grep -q 'planes 0x007F'
"$render" --module dalmor "$work/good.ppm" -o "$work/plain.zemvi"
"$dump" "$work/plain.zemvi" | grep 'load page' | grep -q 'planes 0x000F'
"$render" --module orvel "$work/good.ppm" -o "$work/cmy.zemvi"
"$dump" "$work/cmy.zemvi" | grep 'load page' | grep -q 'planes 0x000E'

# One image a page, grey and colour pages in one job.
"$render" "$work/good.pgm" "$work/good.ppm" -o "$work/two.zemvi"
"$dump" "$work/two.zemvi" > "$work/two.txt"
test "$(grep -c 'load page' "$work/two.txt")" -eq 2
test "$(grep -c 'eject page' "$work/two.txt")" -eq 2
test "$(grep -c 'job start' "$work/two.txt")" -eq 1
for args in "--bogus" "$work/short.pgm" "$work/missing.pgm" "--module other $work/good.pgm" "--dpi 0 $work/good.pgm" \
            "--dpi 300x $work/good.pgm" "--dpi 300x600x2 $work/good.pgm" \
            "$work/good.pgm $work/short.pgm"; do
  # shellcheck disable=SC2086
  if "$render" $args -o "$work/bad.zemvi" 2> "$work/err.txt"; then
    echo "accepted: $args" >&2
    exit 1
  fi
  grep -q '^zemvi-render: ' "$work/err.txt"
  if ls "$work"/bad.zemvi* > /dev/null 2>&1; then
    echo "left a file behind: $args" >&2
    exit 1
  fi
done
