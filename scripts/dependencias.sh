#!/bin/sh
# Installs the Debian packages that building, running and testing Cuadrix need.
# Idempotent: apt-get runs only when a package is missing, and says which.
set -eu

PAQUETES="
build-essential cmake pkg-config
libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev
libxlsxwriter-dev libzip-dev libpugixml-dev libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth dbus-x11 fonts-dejavu-core fonts-noto-color-emoji libx11-dev libxtst-dev
libreoffice-calc
openssl python3 zip imagemagick
time x11-utils libx11-dev locales
librsvg2-bin librsvg2-common lintian desktop-file-utils appstream
chromium
"

# The shops' own desktop language, under which the window and the self-test
# are tested too: its decimal mark is a comma.
generar_locale() {
  if locale -a 2>/dev/null | grep -qi '^es_VE\.utf-\?8$'; then
    return 0
  fi
  echo "Generando el idioma es_VE.UTF-8"
  if [ "$(id -u)" -eq 0 ]; then S=""; else S="sudo"; fi
  if ! grep -q '^es_VE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'es_VE.UTF-8 UTF-8' | $S tee -a /etc/locale.gen >/dev/null
  fi
  $S locale-gen >/dev/null
}

faltan=""
for p in $PAQUETES; do
  estado=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$estado" in
    *"install ok installed"*) ;;
    *) faltan="$faltan $p" ;;
  esac
done

if [ -z "$faltan" ]; then
  generar_locale
  exit 0
fi

echo "Instalando los paquetes que faltan:$faltan"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $faltan
generar_locale
