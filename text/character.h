// Where the characters of a program text begin, and which bytes form one.
//
// Texts are GB18030: a byte below 0x80 is a character of its own; a lead byte
// (0x81..0xFE) and a trail byte (0x40..0xFE but 0x7F) form a two-byte
// character; a lead byte, a digit, a lead byte and a digit form one four-byte
// character.
//
// Two rules read these forms. They agree on every character and differ only
// on bytes that form none, which titles and links from web pages may hold:
// wellFormedCharacterLength says where such bytes are, so that a conversion
// can replace them; characterLength steps over them all the same, so that a
// search keeps going and never starts a match on a broken pair's second byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace sfx {

// A byte that the search takes together with the byte after it, unless the
// text ends there (see characterLength); 0xFF too, though no character
// begins with it.
[[nodiscard]] constexpr bool isLeadByte(unsigned char byte) { return byte >= 0x81; }

// Number of bytes of the character that starts at `at` (1, 2 or 4), or 0 when
// the bytes there begin no character: a byte of 0x80 or 0xFF, a lead byte
// followed by a byte that continues no form, or a form cut off by the end.
[[nodiscard]] constexpr std::size_t wellFormedCharacterLength(std::string_view text, std::size_t at) {
  const auto byteAt = [text, at](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const auto inRange = [](unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
  };
  const std::size_t left = text.size() - at;
  if (byteAt(0) < 0x80) return 1;
  if (!inRange(byteAt(0), 0x81, 0xFE) || left < 2) return 0;
  if (inRange(byteAt(1), 0x40, 0xFE) && byteAt(1) != 0x7F) return 2;
  if (left >= 4 && inRange(byteAt(1), '0', '9') && inRange(byteAt(2), 0x81, 0xFE) && inRange(byteAt(3), '0', '9'))
    return 4;
  return 0;
}

// Number of bytes from `at` to the next character start (1, 2 or 4), never 0.
// A character counts whole: stepping two bytes at a time through a four-byte
// one would let a sought text match across two characters. Bytes that form
// no character go in pairs when the first is a lead byte, so that a broken
// pair's second byte is never a match start, else one by one.
[[nodiscard]] constexpr std::size_t characterLength(std::string_view text, std::size_t at) {
  if (const std::size_t length = wellFormedCharacterLength(text, at); length != 0) return length;
  return isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace sfx
