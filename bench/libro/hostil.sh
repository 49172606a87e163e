#!/bin/sh
# Peak memory and time of reading hostile and very large workbooks, each in a
# process of its own under /usr/bin/time -v: the lying-size workbook (a small
# file whose zip directory claims a sheet of almost 4 GiB), a 1 GiB bomb (a
# sheet of real rows deflated to a few MB), 3.3 million rows in a few MB, 45
# million empty shared strings, one 1 MB shared string used by 12,000 cells,
# and a 57 MB sheet of long texts deflated 121:1 that must read. Each read
# builds the template state and writes its JSON reply, as the program does.
# The processes run under an address-space ceiling of 6 GiB (CEILING_KB), so
# that a reader that would take more fails instead of pressing the machine.
#   sh bench/libro/hostil.sh [build folder]
set -eu
BUILD=${1:-build}
CEILING_KB=${CEILING_KB:-6291456}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BUILD/tests/hostil/cx_fuzz" crear "$DIR" >/dev/null
"$BUILD/bench/libro/libros_hostiles" crear "$DIR" >/dev/null
leer() {
  printf '%s (%s bytes): ' "$2" "$(stat -c %s "$DIR/$2")"
  (ulimit -v "$CEILING_KB"; /usr/bin/time -v "$1" leer "$DIR/$2" 2>"$DIR/time.txt") | head -c 300 | tr '\n' ' '
  echo
  grep -E 'Maximum resident set size|Elapsed|Exit status' "$DIR/time.txt" | sed 's/^\t*/    /'
}
for f in talla_falsa.xlsx bomba_1gib.xlsx; do leer "$BUILD/tests/hostil/cx_fuzz" "$f"; done
for f in filas_3m.xlsx textos_vacios_45m.xlsx texto_1mb_12k.xlsx cadenas_largas.xlsx; do
  leer "$BUILD/bench/libro/libros_hostiles" "$f"
done
