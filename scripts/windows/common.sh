#!/usr/bin/env bash
# What the Windows scripts share: where the cross-built libraries live, and how
# a cross-built program finds and runs with the DLLs it needs. Sourced.

SFX_WIN_CACHE=${SFX_WIN_CACHE:-/var/cache/sfx-harvester/win64}
SFX_WIN_PREFIX=$SFX_WIN_CACHE/prefix
SFX_WIN_TRIPLE=x86_64-w64-mingw32
# Where the DLLs a program may need come from: the cross-built Qt, then MinGW's runtime.
SFX_WIN_DLL_DIRS=("$SFX_WIN_PREFIX/bin" /usr/lib/gcc/$SFX_WIN_TRIPLE/12-posix /usr/$SFX_WIN_TRIPLE/lib)

# sfx_win_dlls FILE...: the DLLs the files need, directly or through each
# other, that do not come with Windows (those found in SFX_WIN_DLL_DIRS), as
# full paths, one a line.
sfx_win_dlls() {
  local -A seen=()
  local queue=("$@") file dll dir found
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
      [ -n "${seen[${dll,,}]:-}" ] && continue
      seen[${dll,,}]=1
      found=
      for dir in "${SFX_WIN_DLL_DIRS[@]}"; do
        [ -f "$dir/$dll" ] && found=$dir/$dll && break
      done
      [ -n "$found" ] || continue # a system DLL
      echo "$found"
      queue+=("$found")
    done < <("$SFX_WIN_TRIPLE-objdump" -p "$file" | awk '/DLL Name:/ { print $3 }')
  done
}

# The Qt plugins a program loads by name when it links a Qt module: Qt
# Widgets needs the windows platform plugin and the style that draws the
# controls as Windows 10/11 does; Qt Multimedia its Media Foundation back end.
declare -A SFX_WIN_QT_PLUGINS=(
  [Qt6Widgets.dll]="platforms/qwindows.dll styles/qwindowsvistastyle.dll"
  [Qt6Multimedia.dll]="multimedia/windowsmediaplugin.dll"
)

# sfx_win_deploy DIR EXE...: copies the DLLs the programs need beside them
# in DIR, with the plugins of the Qt modules they link.
sfx_win_deploy() {
  local dir=$1
  shift
  local files=("$@") module plugin
  local needed
  needed=$(sfx_win_dlls "$@")
  for module in "${!SFX_WIN_QT_PLUGINS[@]}"; do
    grep -q "/$module\$" <<<"$needed" || continue
    for plugin in ${SFX_WIN_QT_PLUGINS[$module]}; do
      mkdir -p "$dir/$(dirname "$plugin")"
      cp "$SFX_WIN_PREFIX/plugins/$plugin" "$dir/$plugin"
      files+=("$SFX_WIN_PREFIX/plugins/$plugin")
    done
  done
  sfx_win_dlls "${files[@]}" | sort -u | while read -r dll; do cp "$dll" "$dir/"; done
}

# sfx_wine_prefix: a fresh Wine prefix in a new temporary folder (printed);
# the caller removes it.
sfx_wine_prefix() {
  local prefix
  prefix=$(mktemp -d /tmp/sfx-wine.XXXXXX)
  WINEPREFIX=$prefix WINEDEBUG=-all wineboot -i >/dev/null 2>&1
  echo "$prefix"
}
