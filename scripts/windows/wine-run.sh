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
# own names: the headless platform of the tests reaches Qt so.
if [ -n "${QT_QPA_PLATFORM:-}" ]; then export WINEQT_QPA_PLATFORM=$QT_QPA_PLATFORM; fi
exec wine "$@"
