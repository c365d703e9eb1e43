#!/usr/bin/env bash
# The setup program under Wine, as Windows users meet it, in a fresh prefix:
# a silent installation for the current user (twice: the second replaces the
# first, as an update does) and one for all users, each checked for the
# staged files in its folder, the Start-menu shortcut and the entry of the
# installed programs; the program started from the installed folder shows
# its window; a silent uninstallation removes every file it installed, the
# shortcut and the entry, leaves a file of the user's own in the folder, and
# keeps the user's record. Run by scripts/windows.sh test inside xvfb-run;
# prints a line per failed check and exits non-zero when there is one.
#
#   setup_check.sh SETUP.exe STAGE VERSION
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/windows/common.sh
source "$here/common.sh"
setup=$1 stage=$2 version=$3
# Seconds one run of the installer or the uninstaller may take: the
# installer unpacks some 40 MB, on a machine that may be busy.
limit=300
name=Varnowe音效下载
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\sfx-harvester'

WINEPREFIX=$(sfx_wine_prefix)
export WINEPREFIX WINEDEBUG=-all
tmp=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# folder_of VARIABLE: a folder named by a Windows environment variable of the
# prefix. On a busy machine Wine's cmd sometimes fails to start and prints
# its own error instead, so the answer must look like a folder.
folder_of() {
  local folder
  for _ in 1 2 3; do
    folder=$(wine cmd /c "echo %$1%" | tr -d '\r')
    if [[ $folder =~ ^[A-Z]:\\ ]]; then
      echo "$folder"
      return 0
    fi
    sleep 2
  done
  echo "cannot read %$1% in the prefix: $folder" >&2
  return 1
}
unix_path() { winepath -u "$1" 2>/dev/null; }

# read_entry KEY: the values of a registry key into $tmp/entry as NAME=VALUE
# lines, strings unescaped; fails when there is no key. An export, because
# reg query prints Chinese in a code page that cannot hold it.
read_entry() {
  rm -f "$tmp/entry.reg"
  wine reg export "$1" "$(winepath -w "$tmp/entry.reg")" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$tmp/entry.reg" | tr -d '\r' |
    sed -n -e 's/^"\([^"]*\)"="\(.*\)"$/\1=\2/p' -e 's/^"\([^"]*\)"=\(dword:.*\)$/\1=\2/p' |
    sed -e 's/\\"/"/g' -e 's/\\\\/\\/g' >"$tmp/entry"
}
value() { sed -n "s/^$1=//p" "$tmp/entry"; }

# expect_value NAME EXPECTED
expect_value() {
  local got
  got=$(value "$1")
  [ "$got" = "$2" ] || fail "the entry's $1 is '$got', not '$2'"
}

install() {
  local status=0
  timeout "$limit" wine "$setup" /S "$@" || status=$?
  [ "$status" -eq 0 ] || fail "setup /S $* ended with $status"
}

# check_installed ROOT FOLDER START_MENU: the installation recorded under
# ROOT (HKCU or HKLM) is in FOLDER with the staged files and a shortcut in
# START_MENU; leaves the entry in $tmp/entry.
check_installed() {
  local root=$1 folder=$2 start_menu=$3
  if ! wine reg query "$root\\$uninstall_key" >/dev/null 2>&1 || ! read_entry "$root\\$uninstall_key"; then
    fail "no entry $root\\$uninstall_key among the installed programs"
    return 0
  fi
  expect_value DisplayName "$name"
  expect_value DisplayVersion "$version"
  [ -n "$(value Publisher)" ] || fail "the entry has no Publisher"
  expect_value InstallLocation "$folder"
  expect_value DisplayIcon "$folder\\sfx-harvester.exe,0"
  expect_value UninstallString "\"$folder\\uninstall.exe\""
  expect_value QuietUninstallString "\"$folder\\uninstall.exe\" /S"
  expect_value EstimatedSize "dword:$(printf '%08x' "$(du -sk --apparent-size "$stage" | cut -f1)")"
  expect_value NoModify dword:00000001
  expect_value NoRepair dword:00000001

  local dir differences
  dir=$(unix_path "$folder")
  differences=$(diff -rq "$stage" "$dir" 2>&1 | grep -vxF "Only in $dir: uninstall.exe" || true)
  [ -z "$differences" ] || fail "the installed folder $folder differs from the staged files: $differences"
  [ -f "$dir/uninstall.exe" ] || fail "no uninstaller in $folder"

  local link
  link=$(unix_path "$start_menu")/$name.lnk
  if [ ! -f "$link" ]; then
    fail "no Start-menu shortcut $start_menu\\$name.lnk"
  elif ! strings -e l "$link" | grep -qiF "$folder\\sfx-harvester.exe"; then
    fail "the Start-menu shortcut does not start $folder\\sfx-harvester.exe"
  fi
}

# uninstall ROOT START_MENU: runs the entry's quiet uninstall command (in
# $tmp/entry) and waits for the uninstaller, which goes on as a copy of
# itself after the command returns.
uninstall() {
  local root=$1 start_menu=$2 command exe status=0
  command=$(value QuietUninstallString)
  [[ $command =~ ^\"([^\"]+)\"\ /S$ ]] || {
    fail "cannot run the quiet uninstall command '$command'"
    return 0
  }
  exe=${BASH_REMATCH[1]}
  timeout "$limit" wine "$exe" /S || status=$?
  timeout "$limit" wineserver -w || status=$?
  [ "$status" -eq 0 ] || fail "the silent uninstallation ended with $status"
  ! wine reg query "$root\\$uninstall_key" >/dev/null 2>&1 || fail "the entry $root\\$uninstall_key stays after uninstalling"
  [ ! -e "$(unix_path "$start_menu")/$name.lnk" ] || fail "the Start-menu shortcut stays after uninstalling"
}

local_appdata=$(folder_of LOCALAPPDATA)
record=$(unix_path "$local_appdata")/sfx-harvester/record.sqlite

echo "-- for the current user"
per_user=$local_appdata\\Programs\\sfx-harvester
per_user_menu=$(folder_of APPDATA)\\Microsoft\\Windows\\Start\ Menu\\Programs
install
install
check_installed HKEY_CURRENT_USER "$per_user" "$per_user_menu"
if bash "$here/window_check.sh" "$(unix_path "$per_user")/sfx-harvester.exe"; then
  [ -f "$record" ] || fail "the program kept no record in $local_appdata\\sfx-harvester"
else
  fail "the installed program shows no window"
fi
mkdir -p "$(dirname "$record")"
touch "$record"
record_sum=$(sha256sum <"$record")
uninstall HKEY_CURRENT_USER "$per_user_menu"
[ ! -e "$(unix_path "$per_user")" ] || fail "$per_user stays after uninstalling: $(find "$(unix_path "$per_user")" | head -n 5)"

echo "-- for all users"
all_users=$(folder_of ProgramFiles)\\sfx-harvester
all_users_menu=$(folder_of ProgramData)\\Microsoft\\Windows\\Start\ Menu\\Programs
install /AllUsers
check_installed HKEY_LOCAL_MACHINE "$all_users" "$all_users_menu"
echo "the user's own" >"$(unix_path "$all_users")/notes.txt"
uninstall HKEY_LOCAL_MACHINE "$all_users_menu"
left=$(cd "$(unix_path "$all_users")" 2>/dev/null && find . -mindepth 1 || true)
[ "$left" = ./notes.txt ] || fail "after uninstalling, $all_users holds '$left', not just the user's notes.txt"

[ -f "$record" ] && [ "$(sha256sum <"$record")" = "$record_sum" ] || fail "the silent uninstallations did not keep the record"

if [ "$failures" -gt 0 ]; then
  echo "setup_check: $failures failure(s)"
  exit 1
fi
echo "setup: installed, started and uninstalled under Wine, for the current user and for all users"
