#!/bin/sh
# The launcher page of the Windows program, under wine, shown by Linux's
# Chromium: cuadrix.exe, unpacked from the zip into a folder with an accent,
# starts the stand-in browser (navegador_falso.exe) with the address of its
# entry page; the address, converted with winepath, is opened in headless
# Chromium (texto_de_pagina.py), and the page must list the three example
# templates, which it reads through the program's bridge.
#   lanzador_prueba.sh <build-win> <wine_ejecutar.sh> <version>
set -eu
B=$1
W=$2
V=$3
PREF="$B/wine"
T=$(mktemp -d "$B/lanzador-XXXXXX")
pid=""
terminar() {
  rm -f "$T/direccion.txt"  # ends the stand-in browser
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$T"
}
trap terminar EXIT
fallo() { echo "FALLO: $*" >&2; exit 1; }
a_windows() { echo "Z:$1" | sed 's|/|\\|g'; }

mkdir -p "$T/Caja ñ"
(cd "$T/Caja ñ" && unzip -q "$B/Cuadrix-$V-windows.zip")
CX_DIRECCION=$(a_windows "$T/direccion.txt") CUADRIX_NAVEGADOR=$(a_windows "$B/tests/windows/navegador_falso.exe") \
  timeout 300 "$W" "$PREF" "$T/Caja ñ/Cuadrix/cuadrix.exe" > "$T/programa.txt" 2>&1 &
pid=$!
# The program starts the browser once its server listens: wait for the address.
i=0
while [ ! -s "$T/direccion.txt" ]; do
  kill -0 "$pid" 2>/dev/null || fallo "cuadrix.exe terminó sin abrir el navegador: $(cat "$T/programa.txt")"
  i=$((i + 1))
  [ $i -lt 600 ] || fallo "cuadrix.exe no abrió el navegador en 120 s"
  sleep 0.2
done
direccion=$(tail -n 1 "$T/direccion.txt")
case "$direccion" in file:///*) ;; *) fallo "la dirección no es un archivo: $direccion" ;; esac
unix=$(WINEPREFIX="$PREF" winepath -u "$(echo "$direccion" | sed 's|^file:///||')" 2>/dev/null)
[ -f "$unix" ] || fallo "no existe la página de entrada $unix"
python3 "$(dirname "$0")/texto_de_pagina.py" "file://$unix" "$T/perfil" 120 \
  "Arqueo de caja" "Cuentas por cobrar" "Inventario" > "$T/pagina.txt" ||
  fallo "el lanzador no mostró las tres plantillas de ejemplo: $(tail -c 600 "$T/pagina.txt")"
if grep -q 'No encuentro el programa' "$T/pagina.txt"; then fallo "la página no encontró el puente del programa"; fi
echo "lanzador: bien"
