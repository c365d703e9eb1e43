#!/usr/bin/env bash
# Starts the Windows program under Wine on the X display it is given (run by
# scripts/windows.sh test inside xvfb-run) and passes when its main window
# appears with its title and client size within a minute; the program is
# ended afterwards.
#
#   window_check.sh PROGRAM.exe
set -euo pipefail
program=$1
# Outside the program's folder, which an uninstaller checks for leftovers.
log=$(mktemp)
trap 'rm -f "$log"' EXIT

WINEDEBUG=-all wine "$program" >"$log" 2>&1 &
started=$!
for _ in $(seq 120); do
  # The client area of MainWindow is 816×604.
  if xwininfo -root -tree | grep -F 'Varnowe' | grep -q '816x604'; then
    xwininfo -root -tree | grep -F 'Varnowe'
    echo "window: shown"
    wineserver -k || true
    wait "$started" || true
    exit 0
  fi
  if ! kill -0 "$started" 2>/dev/null; then break; fi
  sleep 0.5
done
echo "FAIL: no window titled Varnowe…, 816x604, within a minute"
xwininfo -root -tree | sed -n '1,40p'
cat "$log"
wineserver -k || true
exit 1
