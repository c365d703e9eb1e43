#!/usr/bin/env bash
# Makes the Windows setup program from the staged program folder with NSIS
# (sfx-harvester.nsi beside this script). The installer's file list and the
# uninstaller's are written from the same staged files, so the uninstaller
# removes exactly what the installer put there. Run by scripts/windows.sh.
#
#   build.sh STAGE VERSION PUBLISHER OUTFILE
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
stage=$1 version=$2 publisher=$3 outfile=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t files < <(find "$stage" -type f -printf '%P\n' | LC_ALL=C sort)
# Children before their parents, for the uninstaller's RMDir.
mapfile -t folders < <(find "$stage" -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
# NSIS reads $ and " inside its strings, and File takes * and ? as wildcards:
# staged names are plain, and any other is refused here rather than mangled.
for name in "${files[@]}" "${folders[@]}"; do
  [[ $name =~ ^[A-Za-z0-9._+~@/-]+$ ]] || {
    echo "setup: a staged name NSIS would misread: $name" >&2
    exit 1
  }
done

# under_instdir REL: the staged path REL (. for the stage itself) as a path
# in the installation folder.
under_instdir() {
  # shellcheck disable=SC2016 # $INSTDIR is NSIS's
  if [ "$1" = . ]; then echo '$INSTDIR'; else echo "\$INSTDIR\\${1//\//\\}"; fi
}

{
  echo '!macro SFX_INSTALL_FILES'
  folder=
  for file in "${files[@]}"; do
    file_folder=$(dirname "$file")
    if [ "$file_folder" != "$folder" ]; then
      folder=$file_folder
      echo "  SetOutPath \"$(under_instdir "$folder")\""
    fi
    echo "  File \"$stage/$file\""
  done
  echo '!macroend'
  echo '!macro SFX_REMOVE_FILES'
  for file in "${files[@]}"; do echo "  Delete \"$(under_instdir "$file")\""; done
  echo '!macroend'
  echo '!macro SFX_REMOVE_FOLDERS'
  for folder in "${folders[@]}" .; do echo "  RMDir \"$(under_instdir "$folder")\""; done
  echo '!macroend'
} >"$work/files.nsh"

size_kb=$(du -sk --apparent-size "$stage" | cut -f1)
rm -f "$outfile"
nice -n 19 makensis -INPUTCHARSET UTF8 -V2 -DVERSION="$version" -DPUBLISHER="$publisher" -DSIZE_KB="$size_kb" \
  -DICON="$root/app/desktop/icons/sfx-harvester.ico" -DFILES="$work/files.nsh" -DOUTFILE="$outfile" \
  "$here/sfx-harvester.nsi"
echo "$outfile: $(du -h "$outfile" | cut -f1)"
