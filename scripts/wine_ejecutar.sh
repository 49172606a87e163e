#!/bin/sh
# wine_ejecutar.sh <wine prefix> <program.exe> [arguments...]
# Runs a Windows program of the Windows build under wine, in the given prefix
# (build-win/wine), quietly and without the prompts to install Mono or Gecko.
# Creates the prefix when it does not exist, under a lock so that programs
# started at the same time never create it twice; CTest creates it once
# beforehand anyway (the wine_prefijo fixture). With only the prefix and
# --preparar, creates it and returns. The program's exit code is returned.
set -eu
if [ $# -lt 2 ]; then
  echo "uso: $0 <prefijo de wine> <programa.exe> [argumentos...] | --preparar" >&2
  exit 2
fi
WINEPREFIX=$(realpath -m "$1"); shift
export WINEPREFIX
export WINEARCH=win64
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEDEBUG="${WINEDEBUG:--all}"

preparar() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      # The prefix is written by wineserver; it is complete once it ends.
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
}

preparar
if [ "$1" = "--preparar" ]; then
  exit 0
fi
exec wine "$@"
