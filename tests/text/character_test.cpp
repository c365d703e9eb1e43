#include "text/character.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

// Every character the converter writes counts whole under both rules.
TEST(Character, ConvertedCharactersCountWholeUnderBothRules) {
  // U+0080 and 😀 have four-byte forms, 丄 (81 41) a trail byte that reads "A".
  const char* characters[] = {"a", "~", "\xc2\x80", "é", "声", "丄", "€", "😀"};
  for (const char* utf8 : characters) {
    const std::string text = programText(utf8) + "a";
    ASSERT_GT(text.size(), 1u) << utf8;
    const std::size_t length = text.size() - 1;
    EXPECT_EQ(wellFormedCharacterLength(text, 0), length) << utf8;
    EXPECT_EQ(characterLength(text, 0), length) << utf8;
  }
}

// Where bytes form no character, the well-formed rule says so (0) and the
// search's rule still steps on.
TEST(Character, BytesThatFormNoCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t at;
    std::size_t wellFormed;
    std::size_t search;
  };
  const Case cases[] = {
      {"two-byte character after ASCII", "a\xc9\xf9", 1, 2, 2},
      {"trail 0x7F", "\x81\x7f", 0, 0, 2},
      {"trail below 0x40", "\x81\x20z", 0, 0, 2},
      {"byte 0x80", "\x80z", 0, 0, 1},
      {"lead byte 0xFF", "\xffz", 0, 0, 2},
      {"lead byte at the very end", "a\x81", 1, 0, 1},
      {"four-byte form cut off", "\x81\x30\x81", 0, 0, 2},
      {"digit where the second lead should be", "\x81\x30\x30\x30", 0, 0, 2},
      {"letter where the last digit should be", "\x81\x30\x81z", 0, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wellFormedCharacterLength(c.text, c.at), c.wellFormed) << c.name;
    EXPECT_EQ(characterLength(c.text, c.at), c.search) << c.name;
  }
}

}  // namespace
}  // namespace sfx
