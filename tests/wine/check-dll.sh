#!/bin/sh
# check-dll.sh OBJDUMP FORMAT DLL EXPORT [RUNTIME_DLL...]: the library is of
# the format given (pei-i386, pei-x86-64), exports EXPORT and nothing else,
# and imports only Windows system libraries and the runtime shipped beside it.
set -eu
objdump=$1 format=$2 dll=$3 export=$4
shift 4
headers=$("$objdump" -p "$dll")
echo "$headers" | grep -q "file format $format" || { echo "$dll is not $format"; exit 1; }
exports=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
if [ "$exports" != "$export" ]; then
  echo "$dll exports: $exports"
  exit 1
fi
system="kernel32.dll msvcrt.dll ole32.dll oleaut32.dll version.dll winspool.drv advapi32.dll user32.dll gdi32.dll ntdll.dll shell32.dll"
for import in $(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
  allowed=no
  for name in $system "$@"; do
    [ "$import" = "$(echo "$name" | tr 'A-Z' 'a-z')" ] && allowed=yes
  done
  if [ $allowed = no ]; then
    echo "$dll imports $import"
    exit 1
  fi
done
if [ $# -eq 0 ]; then
  echo "$dll: $format, exports $export only, imports system libraries only"
else
  echo "$dll: $format, exports $export only, imports system libraries and the shipped runtime"
fi
