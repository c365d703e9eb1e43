// Byte-level rules of UTF-8, the encoding of file names and of the regex
// engine's texts: where a character begins, how long it is, and how many
// UTF-16 units it counts as. Nothing here checks that a text is valid UTF-8;
// the texts come from the converter, which gives only valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sfx {

// A byte inside a multibyte character, never the start of one.
[[nodiscard]] constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the character that `lead` starts: 1, 2, 3 or 4.
[[nodiscard]] constexpr std::size_t utf8CharacterLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The first `maxBytes` bytes of `utf8`, or fewer so that no character is
// split: the cut falls at the start of the character that would not fit.
[[nodiscard]] std::string_view cutUtf8AtCharacter(std::string_view utf8, std::size_t maxBytes);

// UTF-16 units of a text: one per character, two for a character beyond the
// Basic Multilingual Plane (the four-byte characters of UTF-8).
[[nodiscard]] std::int32_t utf16Length(std::string_view utf8);

}  // namespace sfx
