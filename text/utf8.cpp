/*
 * To cut, it steps back from the byte at maxBytes over continuation bytes to the start of the
 * split character; to count, it adds one unit per byte that starts a character and a second for
 * each four-byte lead.
 */
#include "text/utf8.h"

namespace sfx {

std::string_view cutUtf8AtCharacter(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  std::size_t end = maxBytes;
  while (end > 0 && isUtf8Continuation(static_cast<unsigned char>(utf8[end]))) --end;
  return utf8.substr(0, end);
}

std::int32_t utf16Length(std::string_view utf8) {
  std::int32_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (!isUtf8Continuation(byte)) ++units;
    if (utf8CharacterLength(byte) == 4) ++units;
  }
  return units;
}

}  // namespace sfx
