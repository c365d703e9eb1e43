#!/usr/bin/env bash
# Checks what the compiler does not: the sources' layout (clang-format with
# the repository's .clang-format), the longest line, the size of the
# program's source files, and the layering of the folders. Prints every
# finding and exits non-zero when there is one. Run by scripts/test.sh; the
# rules are explained in CODE_STYLE.md.
#
#   scripts/check.sh          check
#   scripts/check.sh --fix    rewrite the sources in the checked layout first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Lines wider than this (in columns: a Chinese character takes two) are hard
# to read side by side; clang-format cannot break a long string or comment.
max_columns=120
# A source file of the program longer than this has more than one purpose.
max_source_lines=400
# The rooms, from the bottom up, and what each may include of the others:
# a room, or one header of it. A room includes only rooms below it, so the
# arrows run one way: text/ <- ports/ (the seams) <- platform/ (adapters)
# <- engine/ <- the core (harvest/, queue/) and ui/ <- app/, which wires
# them. The core reaches the engine, the windows and the record only through
# ports/; of the adapters it uses the conversions and the few it names.
rooms=(text ports platform engine harvest queue ui app)
declare -A may_include=(
  [text]=""
  [ports]="text"
  [platform]="text ports"
  [engine]="text ports platform"
  [harvest]="text ports platform/encoding.h platform/pcre2_regex.h"
  [queue]="text ports platform/encoding.h platform/file_system.h"
  [ui]="text ports platform/encoding.h"
  [app]="text ports platform engine harvest queue ui"
)
# These build without Qt; only platform/ and engine/ talk to libcurl, and
# only platform/ to PCRE2, iconv, ICU and SQLite.
no_qt_folders=(text ports platform engine harvest queue)
no_curl_folders=(app ui text ports harvest queue)
no_library_folders=(app ui text ports engine harvest queue)

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
findings=0
finding() {
  echo "$*"
  findings=$((findings + 1))
}

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
fi

for file in "${sources[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || finding "$file: not in the layout of .clang-format (scripts/check.sh --fix)"
  # wc -L counts display columns in a UTF-8 locale.
  width=$(LC_ALL=C.UTF-8 wc -L <"$file")
  [ "$width" -le "$max_columns" ] || finding "$file: a line of $width columns (at most $max_columns)"
done

for folder in "${rooms[@]}"; do
  for file in $(git ls-files "$folder/*.cpp"); do
    lines=$(wc -l <"$file")
    [ "$lines" -le "$max_source_lines" ] || finding "$file: $lines lines (at most $max_source_lines)"
  done
done

for folder in "${no_qt_folders[@]}"; do
  while IFS= read -r hit; do
    finding "$hit: Qt in $folder/, which builds without Qt"
  done < <(git grep -n -E '^#include [<"]Q' -- "$folder" || true)
done
for folder in "${no_curl_folders[@]}"; do
  while IFS= read -r hit; do
    finding "$hit: only platform/ and engine/ include libcurl"
  done < <(git grep -n -E '^#include [<"]curl/' -- "$folder" || true)
done
for folder in "${no_library_folders[@]}"; do
  while IFS= read -r hit; do
    finding "$hit: only platform/ includes PCRE2, iconv, ICU or SQLite"
  done < <(git grep -n -E '^#include [<"](pcre2|iconv|unicode/|sqlite3)' -- "$folder" || true)
done

# allowed ROOM HEADER: whether a file of ROOM may include HEADER ("room/name.h").
allowed() {
  local room=$1 header=$2 entry
  [ "${header%%/*}" = "$room" ] && return 0
  for entry in ${may_include[$room]}; do
    [ "$entry" = "${header%%/*}" ] || [ "$entry" = "$header" ] && return 0
  done
  return 1
}
is_room() {
  local room
  for room in "${rooms[@]}"; do [ "$room" = "$1" ] && return 0; done
  return 1
}
for room in "${rooms[@]}"; do
  while IFS=: read -r file line header; do
    header=${header#*\"}
    header=${header%%\"*}
    is_room "${header%%/*}" || continue
    allowed "$room" "$header" || finding "$file:$line: $room/ includes $header (it may include: ${may_include[$room]:-nothing of ours})"
  done < <(git grep -n -E '^#include "' -- "$room" || true)
done

# A glob that matches nothing makes $(ls GLOB) fail, and under pipefail the
# script ends without a word; scripts take a glob's file through the_file
# (scripts/windows/deps.sh) or a loop with a test.
while IFS= read -r hit; do
  finding "$hit: \$(ls ...) of a glob; name the file or use the_file"
done < <(git grep -n -E '^[^#]*\$\(ls ' -- '*.sh' ':!scripts/check.sh' || true)

if [ "$findings" -gt 0 ]; then
  echo "check: $findings finding(s)"
  exit 1
fi
echo "check: layout, line widths, file sizes, layering and the direction of includes are in order"
