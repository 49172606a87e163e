#!/bin/sh
# Installs what the Windows build needs (mingw-w64, wine, NSIS) and
# cross-builds, from Debian's own source packages, the libraries that Debian
# ships no mingw build of, into a cache outside the clone:
#
#   ${CUADRIX_CACHE_WINDOWS:-$HOME/.cache/cuadrix-windows}/<key>/
#     include/ lib/ lib/cmake/   the static libraries, headers and CMake configs
#     registro/                  one build log per library
#     clave.txt                  what the key was made of
#
# The key hashes the source packages' versions, the cross compiler's version,
# zlib's version and this script, so a change in any of them builds a new
# cache; otherwise a second run only checks the cache and reuses it. The build
# goes to a temporary folder that is renamed into place at the very end, so an
# interrupted run never leaves a half cache behind. Prints the cache's path on
# standard output (and only that: every message goes to standard error).
set -eu
exec 3>&1 1>&2

PAQUETES_WINDOWS="
g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
libz-mingw-w64-dev wine64 wine nsis dpkg-dev
"
# Source packages built or copied into the cache.
FUENTES="libxlsxwriter libzip pugixml googletest benchmark nlohmann-json3 cpp-httplib"

TRIPLETE=x86_64-w64-mingw32
CC_WIN=$TRIPLETE-gcc-posix
CXX_WIN=$TRIPLETE-g++-posix
RAIZ_MINGW=/usr/$TRIPLETE
CACHE=${CUADRIX_CACHE_WINDOWS:-$HOME/.cache/cuadrix-windows}
FUENTES_APT=/etc/apt/sources.list.d/cuadrix-fuentes.sources

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

instalar_paquetes() {
  faltan=""
  for p in $PAQUETES_WINDOWS; do
    estado=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$estado" in
      *"install ok installed"*) ;;
      *) faltan="$faltan $p" ;;
    esac
  done
  [ -z "$faltan" ] && return 0
  echo "Instalando los paquetes que faltan para Windows:$faltan"
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $faltan
}

# apt-get source needs deb-src entries; they are added in a file of their own,
# and only when the machine has none.
hay_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]|^[[:space:]]*Types:.*deb-src' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

agregar_fuentes() {
  if hay_deb_src; then
    # Present, but the lists may not have been fetched yet.
    apt-get source --print-uris libzip >/dev/null 2>&1 || $SUDO apt-get update -q
    return 0
  fi
  echo "Agregando las fuentes de Debian (deb-src) en $FUENTES_APT"
  $SUDO tee "$FUENTES_APT" >/dev/null <<'FIN'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
FIN
  $SUDO apt-get update -q
}

# The .dsc that apt-get source would fetch names the exact version.
dsc_de() {
  apt-get source --print-uris "$1" 2>/dev/null | sed -n "s/^'[^']*' \([^ ]*\.dsc\) .*/\1/p" | head -n 1
}

clave_de_la_cache() {
  {
    for f in $FUENTES; do
      d=$(dsc_de "$f")
      if [ -z "$d" ]; then
        echo "No se encuentra el paquete fuente $f (¿faltan las líneas deb-src?)" >&2
        exit 1
      fi
      echo "fuente $d"
    done
    echo "compilador $($CXX_WIN -dumpfullversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
    echo "mingw $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev 2>/dev/null || echo ?)"
    echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
    echo "guion $(sha256sum "$0" | cut -c1-16)"
  }
}

# The files the builds must leave; a cache missing one of them is not used.
ESPERADOS="
lib/libxlsxwriter.a include/xlsxwriter.h
lib/libzip.a include/zip.h lib/cmake/libzip/libzip-config.cmake
lib/libpugixml.a include/pugixml.hpp
lib/libgtest.a lib/libgtest_main.a lib/libgmock.a include/gtest/gtest.h include/gmock/gmock.h
lib/libbenchmark.a include/benchmark/benchmark.h lib/cmake/benchmark/benchmarkConfig.cmake
include/nlohmann/json.hpp include/httplib.h
"
cache_completa() {
  for f in $ESPERADOS; do
    [ -f "$1/$f" ] || return 1
  done
}

# construir <name> <source folder> <cmake options...>: configure, build and
# install into the prefix, with everything logged; on failure, the log's tail.
construir() {
  nombre=$1; fuente=$2; shift 2
  registro=$PREFIJO/registro/$nombre.log
  echo "  $nombre"
  if ! {
    cmake -S "$fuente" -B "$TMP/build-$nombre" -G "Unix Makefiles" \
      -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
      -DCMAKE_C_COMPILER="$CC_WIN" -DCMAKE_CXX_COMPILER="$CXX_WIN" \
      -DCMAKE_RC_COMPILER=$TRIPLETE-windres \
      -DCMAKE_FIND_ROOT_PATH="$PREFIJO;$RAIZ_MINGW" \
      -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
      -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
      -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
      -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIJO" \
      -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
      -DZLIB_INCLUDE_DIR=$RAIZ_MINGW/include -DZLIB_LIBRARY=$RAIZ_MINGW/lib/libz.a \
      "$@" &&
    cmake --build "$TMP/build-$nombre" -j2 &&
    cmake --install "$TMP/build-$nombre"
  } >"$registro" 2>&1; then
    echo "Falló la compilación de $nombre para Windows; final de $registro:" >&2
    tail -n 40 "$registro" >&2
    exit 1
  fi
}

copiar_cabeceras() {
  nombre=$1; shift
  echo "  $nombre"
  while [ $# -gt 0 ]; do
    if [ ! -f "$1" ]; then
      echo "Falta $1 en el paquete fuente $nombre" >&2
      exit 1
    fi
    mkdir -p "$PREFIJO/include/$(dirname "$2")"
    cp "$1" "$PREFIJO/include/$2"
    shift 2
  done
}

instalar_paquetes
agregar_fuentes

mkdir -p "$CACHE"
CLAVE_TXT=$(clave_de_la_cache)
CLAVE=$(printf '%s\n' "$CLAVE_TXT" | sha256sum | cut -c1-16)
DESTINO=$CACHE/$CLAVE

# Two runs at once (two clones) build it once: the second waits, then reuses it.
exec 9>"$CACHE/.candado"
flock 9

if [ -f "$DESTINO/clave.txt" ] && cache_completa "$DESTINO"; then
  echo "Bibliotecas para Windows ya construidas: $DESTINO"
  echo "$DESTINO" >&3
  exit 0
fi
if [ -e "$DESTINO" ]; then
  echo "La caché $DESTINO está incompleta; se construye de nuevo" >&2
  rm -rf "$DESTINO"
fi

TMP=$(mktemp -d "$CACHE/.construyendo-XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM HUP
PREFIJO=$TMP/prefijo
mkdir -p "$PREFIJO/registro" "$TMP/fuentes"

echo "Construyendo las bibliotecas para Windows en $DESTINO (una sola vez)"
echo "  descargando las fuentes de Debian"
for f in $FUENTES; do
  if ! (cd "$TMP/fuentes" && apt-get source -q "$f") >"$PREFIJO/registro/fuentes-$f.log" 2>&1; then
    echo "No se pudo obtener el paquete fuente $f:" >&2
    tail -n 20 "$PREFIJO/registro/fuentes-$f.log" >&2
    exit 1
  fi
done
fuente_de() {
  # The unpacked folder of a source package: <name>-<upstream version>.
  for d in "$TMP/fuentes/$1"-*/; do
    [ -d "$d" ] && { echo "${d%/}"; return 0; }
  done
  echo "No se encuentra la carpeta de fuentes de $1" >&2
  exit 1
}

# Numbers printed with the library's own dtoa, not snprintf: the locale's
# decimal comma never reaches a workbook.
construir libxlsxwriter "$(fuente_de libxlsxwriter)" \
  -DUSE_DTOA_LIBRARY=ON -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
# zlib only: no other compression, no encryption, no tools, tests or manuals.
construir libzip "$(fuente_de libzip)" \
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
construir pugixml "$(fuente_de pugixml)" -DPUGIXML_BUILD_TESTS=OFF
construir googletest "$(fuente_de googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
# Google Benchmark for bench/: the library only (no tests, so no GoogleTest
# download), warnings not fatal. Its version comes from Git tags, which a
# source package has none of: given as Debian's own rules give it. Its CMake
# config carries shlwapi and the static define.
BENCHMARK=$(fuente_de benchmark)
construir benchmark "$BENCHMARK" -DGIT_VERSION="${BENCHMARK##*-}" \
  -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
  -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_ENABLE_INSTALL=ON
JSON=$(fuente_de nlohmann-json3)
copiar_cabeceras nlohmann-json3 \
  "$JSON/single_include/nlohmann/json.hpp" nlohmann/json.hpp \
  "$JSON/single_include/nlohmann/json_fwd.hpp" nlohmann/json_fwd.hpp
copiar_cabeceras cpp-httplib "$(fuente_de cpp-httplib)/httplib.h" httplib.h

printf '%s\n' "$CLAVE_TXT" >"$PREFIJO/clave.txt"
if ! cache_completa "$PREFIJO"; then
  for f in $ESPERADOS; do [ -f "$PREFIJO/$f" ] || echo "Falta $f tras la compilación" >&2; done
  exit 1
fi
mv -T "$PREFIJO" "$DESTINO"
echo "Bibliotecas para Windows listas: $DESTINO"
echo "$DESTINO" >&3
