#!/bin/sh
# What a Windows user downloads, under wine: the zip unpacked into a folder
# named with accents and an emoji, and the installer run silently; each one's
# program answers --version and saves a row through --puente; the uninstaller
# removes the program and leaves the user's data.
#   paquetes_prueba.sh <build-win> <wine_ejecutar.sh> <version>
set -eu
B=$1
W=$2
V=$3
PREF="$B/wine"
T=$(mktemp -d "$B/paquetes-XXXXXX")
trap 'rm -rf "$T"' EXIT
fallo() { echo "FALLO: $*" >&2; exit 1; }
correr() { "$W" "$PREF" "$@"; }

# A row saved through the bridge must land in the template's workbook.
guardar_y_comprobar() {  # <cuadrix-consola.exe> <workbook the save must reach>
  printf '["fila_guardar","arqueo-caja","Movimientos",{"id":1,"concepto":"Café ñ 😀"}]\n' |
    correr "$1" --puente > "$T/respuesta.json" 2> "$T/errores.txt" || fallo "--puente terminó con error: $(cat "$T/errores.txt")"
  head -c 5 "$T/respuesta.json" | grep -q '^{"r":' || fallo "respuesta inesperada: $(head -c 300 "$T/respuesta.json")"
  [ -f "$2" ] || fallo "no existe $2"
  unzip -p "$2" | grep -q 'Café ñ 😀' || fallo "la fila no llegó a $2"
}

# 1. The zip.
Z="$T/Caja año 😀"
mkdir -p "$Z"
(cd "$Z" && unzip -q "$B/Cuadrix-$V-windows.zip")
for f in cuadrix.exe cuadrix-consola.exe web/index.html Plantillas/arqueo-caja/plantilla.json; do
  [ -e "$Z/Cuadrix/$f" ] || fallo "el zip no trae Cuadrix/$f"
done
correr "$Z/Cuadrix/cuadrix-consola.exe" --version | grep -q "Cuadrix $V" || fallo "--version del zip"
guardar_y_comprobar "$Z/Cuadrix/cuadrix-consola.exe" "$Z/Cuadrix/Plantillas/arqueo-caja/datos.xlsx"
echo "zip: bien"

# 2. The installer: per user, into LOCALAPPDATA\Programs\Cuadrix; the data in
# Documentos\Cuadrix.
usuarios="$PREF/drive_c/users"
rm -rf "$usuarios"/*/AppData/Local/Programs/Cuadrix "$usuarios"/*/Documents/Cuadrix
correr "$B/Cuadrix-$V-instalador.exe" /S
exe=$(find "$usuarios" -path '*/AppData/Local/Programs/Cuadrix/cuadrix-consola.exe' | head -n 1)
[ -n "$exe" ] || fallo "el instalador no dejó cuadrix-consola.exe en AppData\\Local\\Programs\\Cuadrix"
INST=$(dirname "$exe")
usuario=$(basename "$(dirname "$(dirname "$(dirname "$(dirname "$INST")")")")")
[ -f "$INST/instalado.txt" ] || fallo "falta la marca de instalado"
find "$PREF/drive_c" -name 'Cuadrix.lnk' | grep -q . || fallo "falta el acceso directo del menú Inicio"
correr "$exe" --version | grep -q "Cuadrix $V" || fallo "--version del instalado"
DOCS="$usuarios/$usuario/Documents/Cuadrix"
guardar_y_comprobar "$exe" "$DOCS/Plantillas/arqueo-caja/datos.xlsx"
if unzip -p "$INST/Plantillas/arqueo-caja/datos.xlsx" 2>/dev/null | grep -q 'Café ñ 😀'; then
  fallo "el programa instalado guardó en su propia carpeta"
fi
echo "instalador: bien"

# 3. The uninstaller, waited for (_?= keeps it from copying itself and
# returning at once): the program goes, the user's workbook stays.
correr "$INST/Uninstall.exe" /S "_?=C:\\users\\$usuario\\AppData\\Local\\Programs\\Cuadrix"
[ ! -e "$INST/cuadrix.exe" ] || fallo "el desinstalador dejó cuadrix.exe"
if find "$PREF/drive_c" -name 'Cuadrix.lnk' | grep -q .; then fallo "el desinstalador dejó el acceso directo"; fi
unzip -p "$DOCS/Plantillas/arqueo-caja/datos.xlsx" | grep -q 'Café ñ 😀' || fallo "el desinstalador tocó los datos del usuario"
rm -rf "$INST" "$DOCS"
echo "desinstalador: bien"
