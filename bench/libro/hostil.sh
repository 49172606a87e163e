#!/bin/sh
# Peak memory and time of reading hostile workbooks, each in a process of its
# own under /usr/bin/time -v: the lying-size workbook (a small file whose zip
# directory claims a sheet of almost 4 GiB) and a 1 GiB bomb (a sheet of real
# rows deflated to a few MB). Both must fail fast, well under 200 MB.
#   sh bench/libro/hostil.sh [build folder]
set -eu
BUILD=${1:-build}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BUILD/tests/hostil/cx_fuzz" crear "$DIR" >/dev/null
for f in talla_falsa.xlsx bomba_1gib.xlsx; do
  printf '%s (%s bytes): ' "$f" "$(stat -c %s "$DIR/$f")"
  /usr/bin/time -v "$BUILD/tests/hostil/cx_fuzz" leer "$DIR/$f" 2>"$DIR/time.txt"
  grep -E 'Maximum resident set size|Elapsed' "$DIR/time.txt" | sed 's/^\t*/    /'
done
