#!/usr/bin/env bash
# Checks what the compiler does not: the sources' layout (clang-format with
# the repository's .clang-format), the longest line, the size of the
# program's source files, and the layering of the folders. Prints every
# finding and exits non-zero when there is one. Run by scripts/test.sh.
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
# The core and the adapters must build without Qt; only the adapters talk to
# libcurl, PCRE2 and iconv.
no_qt_folders=(text harvest queue platform)
no_library_folders=(app ui text harvest queue)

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

for folder in app ui text harvest queue platform; do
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
for folder in "${no_library_folders[@]}"; do
  while IFS= read -r hit; do
    finding "$hit: only platform/ includes libcurl, PCRE2 or iconv"
  done < <(git grep -n -E '^#include [<"](curl/|pcre2|iconv)' -- "$folder" || true)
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
echo "check: layout, line widths, file sizes and layering are in order"
