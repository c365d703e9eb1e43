#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine with the DLLs of the cross
# build on its search path: CTest's emulator for the Windows test build
# (scripts/windows.sh test). The caller sets WINEPREFIX.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export WINEDEBUG=${WINEDEBUG:--all}
export WINEPATH
WINEPATH=$(IFS=';' && echo "${SFX_WIN_DLL_DIRS[*]}")
# Wine hands no QT_* variable to the program, but WINEQT_* ones under their
# own names. Qt's offscreen platform finds no fonts on Windows, so with a
# display (the virtual one of scripts/windows.sh) the Qt tests draw with the
# windows platform, as the program does.
if [ -n "${DISPLAY:-}" ]; then
  export WINEQT_QPA_PLATFORM=windows
elif [ -n "${QT_QPA_PLATFORM:-}" ]; then
  export WINEQT_QPA_PLATFORM=$QT_QPA_PLATFORM
fi
# The program's output goes through a file: Wine's own background processes
# (started by the first program of a prefix) inherit its output, and would
# hold a pipe open long after the program ended.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
wine "$@" >"$out" 2>&1 </dev/null || status=$?
cat "$out"
# A program that never started leaves no line at all: say so, with Wine's
# status, rather than fail silently.
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run.sh: wine $1 ended with status $status and wrote nothing" >&2
fi
exit "$status"
