#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sfx {
namespace {

// One character of each UTF-8 length, at the edges of the ranges of lead bytes.
TEST(Utf8, LeadByteGivesTheLengthAndTheRestAreContinuations) {
  const std::string characters[] = {
      std::string(1, '\0'),  // U+0000
      "a",
      "\x7f",          // U+007F, the last of one byte
      "\xc2\x80",      // U+0080, the first of two bytes
      "\xc3\xa9",      // é
      "\xdf\xbf",      // U+07FF, the last of two bytes
      "\xe0\xa0\x80",  // U+0800, the first of three bytes
      "声",
      "\xef\xbf\xbf",      // U+FFFF, the last of three bytes
      "\xf0\x90\x80\x80",  // U+10000, the first of four bytes
      "😀",
      "\xf4\x8f\xbf\xbf",  // U+10FFFF, the last character
  };
  for (const std::string& character : characters) {
    SCOPED_TRACE(testing::PrintToString(character));
    const auto lead = static_cast<unsigned char>(character[0]);
    EXPECT_EQ(utf8CharacterLength(lead), character.size());
    EXPECT_FALSE(isUtf8Continuation(lead));
    for (std::size_t i = 1; i < character.size(); ++i)
      EXPECT_TRUE(isUtf8Continuation(static_cast<unsigned char>(character[i]))) << "byte " << i;
  }
}

TEST(Utf8, CutKeepsWholeCharactersWithinTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  };
  const Case cases[] = {
      {"empty text", "", 3, ""},
      {"shorter than the limit", "abc", 5, "abc"},
      {"exactly the limit", "a声", 4, "a声"},
      {"ASCII cut at the limit", "abcd", 2, "ab"},
      {"limit 0", "声", 0, ""},
      {"limit after the first byte of three", "a声b", 2, "a"},
      {"limit after the second byte of three", "a声b", 3, "a"},
      {"limit inside the first character", "声", 2, ""},
      {"limit between characters", "声声", 3, "声"},
      {"limit inside two bytes", "\xc3\xa9\xc3\xa9", 3, "\xc3\xa9"},
      {"limit inside four bytes", "a😀b", 4, "a"},
      {"limit after four bytes", "a😀b", 5, "a😀"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutUtf8AtCharacter(c.text, c.maxBytes), c.expected) << c.name;
  }
}

TEST(Utf8, Utf16LengthCountsTwoUnitsBeyondTheBasicPlane) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII", "abc", 3},
      {"two-byte characters", "\xc3\xa9\xc3\xa9", 2},
      {"three-byte characters", "声声声", 3},
      {"four-byte character", "😀", 2},
      {"mixed", "a😀声\xc3\xa9", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16Length(c.text), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace sfx
