/*
 * Builds candidate n by splitting the name at its last dot, putting "(n)" between stem and
 * extension, and cutting the result to kMaxFileNameBytes; ".bashrc" has an empty stem and gives
 * "(1).bashrc".
 */
#include "text/numbered_name.h"

#include "text/utf8.h"

namespace sfx {

std::string numberedName(std::string_view name, int n) {
  const std::size_t dot = name.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  std::string suffix;
  if (n > 0) suffix.append("(").append(std::to_string(n)).append(")");

  // The room is what stem and extension may take together: for n = 12 the suffix "(12)" is 4
  // bytes, leaving 251. An extension longer than the room takes all of it, and the stem is
  // dropped.
  std::size_t room = kMaxFileNameBytes - suffix.size();
  if (stem.size() + extension.size() > room) {
    if (extension.size() <= room) {
      stem = cutUtf8AtCharacter(stem, room - extension.size());
    } else {
      stem = {};
      extension = cutUtf8AtCharacter(extension, room);
    }
  }
  std::string candidate;
  candidate.reserve(stem.size() + suffix.size() + extension.size());
  candidate.append(stem).append(suffix).append(extension);
  return candidate;
}

}  // namespace sfx
