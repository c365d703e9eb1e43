/*
 * Tests numberedName, which puts "(n)" before the last dot of a file name, or at its end when
 * there is no dot, and leaves the name as it is for 0. The result must fit within
 * kMaxFileNameBytes, with the stem cut at a whole UTF-8 character. isValidUtf8 checks the cut
 * results, and repeat builds long names.
 */
#include "text/numbered_name.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace sfx {
namespace {

// Whole characters only: no character cut off, no stray continuation byte.
bool isValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8CharacterLength(lead);
    // A continuation byte standing where a lead byte should be, or a character running past the
    // end, means a character was cut.
    if (isUtf8Continuation(lead) || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!isUtf8Continuation(static_cast<unsigned char>(text[i + k]))) return false;
    }
    i += length;
  }
  return true;
}

std::string repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(NumberedName, InsertsTheNumberBeforeTheExtension) {
  struct Case {
    const char* name;
    std::string input;
    int n;
    std::string expected;
  };
  // A leading dot counts as the start of the extension, so ".mp3" has an empty stem. Everything
  // after the last dot, a query included, stays in the extension.
  const Case cases[] = {
      {"the name itself", "rain.mp3", 0, "rain.mp3"},
      {"first number", "rain.mp3", 1, "rain(1).mp3"},
      {"two digits", "rain.mp3", 12, "rain(12).mp3"},
      {"no dot", "rain", 2, "rain(2)"},
      {"last dot only", "a.b.c.wav", 1, "a.b.c(1).wav"},
      {"dot first: all extension", ".mp3", 1, "(1).mp3"},
      {"dot last", "rain.", 1, "rain(1)."},
      {"query kept in the extension", "rain.mp3?x=1", 1, "rain(1).mp3?x=1"},
      {"Chinese stem", "雨声.mp3", 1, "雨声(1).mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberedName(c.input, c.n), c.expected) << c.name;
  }
}

TEST(NumberedName, LongNamesAreCutAtACharacterToFitTheLimit) {
  const std::string chinese = repeat("声", 90);  // 270 bytes, 3 a character
  struct Case {
    const char* name;
    std::string input;
    int n;
    std::string expected;
  };
  // The first row puts the limit at 255 bytes (251 + 4). With "(1)", the stem drops to 248 bytes
  // (248 + 3 + 4 = 255). With 3-byte characters, 82 of them plus "(1).mp3" make 253 bytes, and 83
  // would make 256. Without "(n)", 83 characters plus ".mp3" make 253. When the stem is empty, the
  // extension itself is cut: "(1)." plus 83 characters makes 253.
  const Case cases[] = {
      {"exactly at the limit stays", repeat("a", 251) + ".mp3", 0, repeat("a", 251) + ".mp3"},
      {"the stem gives way to the number", repeat("a", 251) + ".mp3", 1, repeat("a", 248) + "(1).mp3"},
      {"cut before a whole character", chinese + ".mp3", 1, repeat("声", 82) + "(1).mp3"},
      {"the name itself is cut too", chinese + ".mp3", 0, repeat("声", 83) + ".mp3"},
      {"no dot", chinese, 3, repeat("声", 84) + "(3)"},
      {"an extension longer than the limit", "." + chinese, 1, "(1)." + repeat("声", 83)},
  };
  for (const Case& c : cases) {
    const std::string result = numberedName(c.input, c.n);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_LE(result.size(), kMaxFileNameBytes) << c.name;
    EXPECT_TRUE(isValidUtf8(result)) << c.name;
  }
}

}  // namespace
}  // namespace sfx
