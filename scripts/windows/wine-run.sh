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
run() {
  status=0
  wine "$@" >"$out" 2>&1 </dev/null || status=$?
  cat "$out"
}
run "$@"
# The test programs print as they go from the start of main()
# (tests/support/test_output.h), so one that failed without a line never
# started: Wine once ended such a start at once with status 1 in a run of
# hundreds. Say so, and start it once more with Wine's own error messages on.
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run.sh: wine $1 ended with status $status and wrote nothing; starting it once more" >&2
  WINEDEBUG=fixme-all run "$@"
  if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
    echo "wine-run.sh: wine $1 ended with status $status and wrote nothing again" >&2
  fi
fi
exit "$status"
