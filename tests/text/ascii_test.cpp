/*
 * Checks by table that foldAsciiCase lowers only the bytes 'A' to 'Z' and that equalNoCase and
 * startsWithNoCase ignore letter case and nothing else. Each row carries a name that is streamed
 * into the failure message, so a failing row can be told apart inside the loop.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace sfx {
namespace {

TEST(AsciiCase, OnlyTheLettersAToZFold) {
  struct Case {
    const char* name;
    char input;
    char expected;
  };
  // '\xc1' and '\xda' are 'A' and 'Z' with the 0x80 bit set, so a fold that looked only at the low
  // seven bits would lower them; the rows expect them back unchanged.
  const Case cases[] = {
      {"first capital", 'A', 'a'},
      {"last capital", 'Z', 'z'},
      {"small letter stays", 'q', 'q'},
      {"byte before A", '@', '@'},
      {"byte after Z", '[', '['},
      {"digit", '7', '7'},
      {"byte 0x80 above A", '\xc1', '\xc1'},
      {"byte 0x80 above Z", '\xda', '\xda'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldAsciiCase(c.input), c.expected) << c.name;
  }
}

TEST(AsciiCase, ComparisonsIgnoreOnlyLetterCase) {
  struct Case {
    const char* name;
    std::string text;
    std::string other;
    bool equal;
    bool startsWith;  // text starts with other
  };
  const Case cases[] = {
      {"both empty", "", "", true, true},
      {"empty prefix", "abc", "", false, true},
      {"same letters, other case", "Location:", "lOCATION:", true, true},
      {"prefix folded as well", "location: /x", "LOCATION:", false, true},
      {"status line", "HTTP/1.1 200 OK", "http/", false, true},
      {"different letter", "abc", "abd", false, false},
      {"text shorter than the prefix", "http", "http/", false, false},
      {"prefix later in the text", "xhttp", "http", false, false},
      // A fold by setting the 0x20 bit would take these for equal.
      {"brackets are no letters", "[", "{", false, false},
      {"at sign is no letter", "@", "`", false, false},
      {"bytes from 0x80 compare exactly", "\xc1", "\xe1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalNoCase(c.text, c.other), c.equal) << c.name;
    // Equality is checked with the arguments in both orders, so the result may not depend on which
    // side is folded or which string is shorter. The prefix check runs only one way, since "starts
    // with" is not symmetric.
    EXPECT_EQ(equalNoCase(c.other, c.text), c.equal) << c.name << ", swapped";
    EXPECT_EQ(startsWithNoCase(c.text, c.other), c.startsWith) << c.name;
  }
}

}  // namespace
}  // namespace sfx
