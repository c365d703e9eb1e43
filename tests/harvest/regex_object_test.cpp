/*
 * Tests RegexObject, the matcher the harvest uses on program text. It compiles a pattern in the
 * program's own dialect and runs it over a subject at create time, then hands out match and group
 * texts by 1-based number, replacement results and byte positions. The table cases run three ways,
 * once compiling alone and twice through one shared PatternCache, and all three must agree.
 * Further tests cover re-creating an object, the quote marker, JavaScript-style replacement, the
 * out position, and the default item and end-page patterns over a listing page with LF and CRLF
 * line ends.
 */
#include "harvest/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/end_page.h"
#include "harvest/listing_harvest.h"
#include "platform/encoding.h"

namespace sfx {
namespace {

// Keeps only the converted text of the result, so comparisons can be written in UTF-8.
std::string utf8(std::string_view programTextValue) { return gb18030ToUtf8(programTextValue).text; }

// Defaults as the case table reads them: case ignored, ^ and $ only at the subject's ends, every
// match found, and the quote marker read as a double quote.
struct Options {
  bool caseSensitive = false;
  bool multiLine = false;
  bool globalMatch = true;
  bool quoteMarker = true;
};

// Each match as its whole text followed by its groups' texts, in UTF-8.
using Matches = std::vector<std::vector<std::string>>;

Matches matchesOf(const RegexObject& regex) {
  Matches out;
  const std::int32_t groups = regex.subMatchCount();
  // Matches and groups are numbered from 1. The whole match comes first in each row, and the group
  // count is taken once for every row.
  for (std::int32_t m = 1; m <= regex.matchCount(); ++m) {
    std::vector<std::string> texts{utf8(regex.matchText(m))};
    for (std::int32_t g = 1; g <= groups; ++g) texts.push_back(utf8(regex.subMatchText(m, g)));
    out.push_back(std::move(texts));
  }
  return out;
}

TEST(RegexObjectTest, MatchesOfTheProgramsDialect) {
  struct Case {
    const char* name;
    const char* pattern;  // UTF-8
    std::string subject;  // UTF-8
    Options options;
    bool created;
    Matches expected;
  };
  // The table pins down the dialect. A dot takes \r but not \n, and [^] takes anything. \s is
  // ASCII only, so the three-byte character between a and b is passed over for the later "a b".
  // Ignore-case folds ASCII and accented letters but does not equate distinct CJK characters. A
  // back-reference to an unset group matches empty. A catastrophic pattern makes create return
  // false, just as a rejected pattern does.
  const Case cases[] = {
      {"dot stops at a line feed", "a.b", "a\nb", {}, true, {}},
      {"dot takes a carriage return", "a.b", "a\rb", {}, true, {{"a\rb"}}},
      {"dollar only at the very end", "x$", "x\n", {}, true, {}},
      {"dollar at the end", "x$", "ax", {}, true, {{"x"}}},
      {"caret only at the start", "^x", "a\nx", {}, true, {}},
      {"caret at a line start when multi-line", "^x", "a\nx", {.multiLine = true}, true, {{"x"}}},
      {"ASCII case ignored", "title", "TITLE Title", {}, true, {{"TITLE"}, {"Title"}}},
      {"ASCII case kept", "title", "TITLE Title", {.caseSensitive = true}, true, {}},
      {"accented letters fold too", "caf\xc3\xa9", "CAF\xc3\x89", {}, true, {{"CAF\xc3\x89"}}},
      {"CJK text under ignore-case", "下一页", "上一页 下一页 下一頁", {}, true, {{"下一页"}}},
      {"group that took no part", "a(b)?c", "ac abc", {}, true, {{"ac", ""}, {"abc", "b"}}},
      {"lazy takes the shortest run",
       "<b>(.*?)</b>",
       "<b>1</b><b>2</b>",
       {},
       true,
       {{"<b>1</b>", "1"}, {"<b>2</b>", "2"}}},
      {"greedy takes the longest run",
       "<b>(.*)</b>",
       "<b>1</b><b>2</b>",
       {},
       true,
       {{"<b>1</b><b>2</b>", "1</b><b>2"}}},
      {"class of white space, bar and the rest crosses lines",
       "a[\\s|\\S]*?b",
       "xa\r\n\nyb b",
       {},
       true,
       {{"a\r\n\nyb"}}},
      {"quote marker read as a double quote", "#引号(.*?)#引号", "x \"q\" y", {}, true, {{"\"q\"", "q"}}},
      {"quote marker kept without the option",
       "#引号(.*?)#引号",
       "x \"q\" #引号r#引号",
       {.quoteMarker = false},
       true,
       {{"#引号r#引号", "r"}}},
      {"\\u escapes", "\\u4E0B\\u4e00\\u9875", "下一页", {}, true, {{"下一页"}}},
      {"\\x escape", "\\x41b", "ab", {}, true, {{"ab"}}},
      {"[^] takes a line feed", "a[^]b", "a\nb", {}, true, {{"a\nb"}}},
      {"back-reference to an unset group is empty", "(a)?\\1b", "b", {}, true, {{"b", ""}}},
      {"\\s keeps to ASCII",
       "a\\sb",
       "a\xe3\x80\x80"
       "b a b",
       {},
       true,
       {{"a b"}}},
      {"first match only without global", "a", "aaa", {.globalMatch = false}, true, {{"a"}}},
      {"empty matches step by characters", "x*", "中a", {}, true, {{""}, {""}, {""}}},
      {"valid pattern without a match", "zzz", "abc", {}, true, {}},
      {"unbalanced parenthesis is rejected", "a(b", "a(b", {}, false, {}},
      {"single-byte escape is rejected", "\\C", "声a", {}, false, {}},
      {"catastrophic backtracking fails", "(a+)+$", std::string(40, 'a') + "b", {}, false, {}},
  };
  // Each case is created on its own, then twice through one cache shared by
  // the whole table: once compiled there, once reusing what it compiled.
  enum class Way { OwnCompile, CacheCompiles, CacheReuses };
  // Shared across every case and every way, so the CacheReuses pass asks for the very key the
  // CacheCompiles pass has just compiled.
  PatternCache shared;
  for (const Case& c : cases) {
    for (const Way way : {Way::OwnCompile, Way::CacheCompiles, Way::CacheReuses}) {
      SCOPED_TRACE(testing::Message() << c.name << ", way " << static_cast<int>(way));
      // The literals are UTF-8 and the object works on program text, so both are converted before
      // create.
      const std::string pattern = programText(c.pattern);
      const std::string subject = programText(c.subject);
      const Options& o = c.options;
      RegexObject regex;
      // The arguments are the same either way; only the source of the compiled regex differs.
      const bool created =
          way == Way::OwnCompile
              ? regex.create(pattern, subject, o.caseSensitive, o.multiLine, o.globalMatch, o.quoteMarker)
              : regex.create(shared, pattern, subject, o.caseSensitive, o.multiLine, o.globalMatch, o.quoteMarker);
      EXPECT_EQ(created, c.created);
      EXPECT_EQ(matchesOf(regex), c.expected);
      const auto count = static_cast<std::int32_t>(c.expected.size());
      EXPECT_EQ(regex.matchCount(), count);
      // Each expected row is the whole match plus one text per group, so the group count is the
      // row's size minus one; {"abc", "b"} gives 1. When there is no match the test expects 0.
      EXPECT_EQ(regex.subMatchCount(), count == 0 ? 0 : static_cast<std::int32_t>(c.expected[0].size()) - 1);
      // Numbers outside the matches and groups give the empty text.
      EXPECT_EQ(regex.matchText(0), "");
      EXPECT_EQ(regex.matchText(count + 1), "");
      EXPECT_EQ(regex.subMatchText(count + 1, 1), "");
      EXPECT_EQ(regex.subMatchText(1, 0), "");
      EXPECT_EQ(regex.subMatchText(1, regex.subMatchCount() + 1), "");
    }
  }
}

TEST(RegexObjectTest, SecondCreateReplacesEverything) {
  RegexObject regex;
  EXPECT_EQ(regex.getPattern(), "");
  EXPECT_EQ(regex.matchCount(), 0);
  // Two groups and three matches, all of which the next create has to drop.
  ASSERT_TRUE(regex.create("(a)(b)", "ab ab ab"));
  EXPECT_EQ(regex.matchCount(), 3);

  ASSERT_TRUE(regex.create("c", "c"));
  EXPECT_EQ(regex.matchCount(), 1);
  EXPECT_EQ(regex.subMatchCount(), 0);
  EXPECT_EQ(regex.matchText(1), "c");
  EXPECT_EQ(regex.getPattern(), "c");

  // A failed create clears the matches of the previous successful one rather than leaving them
  // readable.
  EXPECT_FALSE(regex.create("(", "c"));
  EXPECT_EQ(regex.matchCount(), 0);
  EXPECT_EQ(regex.matchText(1), "");
}

TEST(RegexObjectTest, PatternShowsTheQuotesInPlaceOfTheMarker) {
  RegexObject regex;
  const std::string marked = programText("#引号a#引号b#引号");
  // With the option on, every marker in the stored pattern becomes a double quote. With it off,
  // the pattern is kept byte for byte.
  ASSERT_TRUE(regex.create(marked, "", false, false, true, true));
  EXPECT_EQ(regex.getPattern(), "\"a\"b\"");
  ASSERT_TRUE(regex.create(marked, "", false, false, true, false));
  EXPECT_EQ(regex.getPattern(), marked);
  // A rejected pattern is still the object's pattern.
  EXPECT_FALSE(regex.create(programText("(#引号"), "", false, false, true, true));
  EXPECT_EQ(regex.getPattern(), "(\"");
}

TEST(RegexObjectTest, ReplaceMatchesUsesJavaScriptReplacementForms) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* subject;
    bool globalMatch;
    const char* replacement;
    const char* expected;
  };
  // With one group, "$10" is $1 followed by a literal 0, giving "ab0c". With ten groups, "$10"
  // names group 10 and "$01" names group 1, so the whole subject becomes "a1". "$2", "$0" and a
  // lone "$" with no such group stay as written. "x*" over "ab" matches empty at 0, 1 and 2,
  // giving "-a-b-".
  const Case cases[] = {
      {"groups by number", "(\\w+)=(\\w+)", "a=1;b=2", true, "$2=$1", "1=a;2=b"},
      {"whole match", "b", "abc", true, "[$&]", "a[b]c"},
      {"before and after the match", "b", "abc", true, "<$`|$'>", "a<a|c>c"},
      {"dollar sign", "b", "abc", true, "$$", "a$c"},
      {"two digits fall back to one", "(b)", "abc", true, "$10", "ab0c"},
      {"two digits name a group", "(1)(2)(3)(4)(5)(6)(7)(8)(9)(a)", "123456789a", true, "$10$01", "a1"},
      {"no such group stays literal", "(b)", "abc", true, "$2$0$", "a$2$0$c"},
      {"unset group gives nothing", "a(x)?b", "ab", true, "[$1]", "[]"},
      {"first match only without global", "o", "foo", false, "0", "f0o"},
      {"every match with global", "o", "foo", true, "0", "f00"},
      {"empty matches between characters", "x*", "ab", true, "-", "-a-b-"},
      {"CJK text kept whole", "(页)", "第一页和第二页", true, "<$1>", "第一<页>和第二<页>"},
      {"rejected pattern gives the empty text", "(", "abc", true, "x", ""},
  };
  for (const Case& c : cases) {
    RegexObject regex;
    // The result of create goes unchecked because the rejected pattern's case expects the empty
    // text from replaceMatches instead. The quote marker is off.
    regex.create(programText(c.pattern), programText(c.subject), false, false, c.globalMatch, false);
    EXPECT_EQ(utf8(regex.replaceMatches(programText(c.replacement))), c.expected) << c.name;
  }
  EXPECT_EQ(RegexObject().replaceMatches("x"), "") << "before any create";
}

TEST(RegexObjectTest, OutPositionIsTheByteOffsetFoundFromTheMatch) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* subject;
    bool caseSensitive;
    std::int32_t match;
    std::int32_t group;  // 0: matchText
    const char* expectedText;
    std::int32_t expectedPosition;
  };
  // Positions are 0-based byte offsets into the program-text subject. "b" as match 2 of "abab"
  // sits at 3. "x" after two characters of two bytes each sits at 4. The character outside the BMP
  // is expected to take four bytes there as well.
  const Case cases[] = {
      {"ASCII subject", "b", "abab", false, 2, 0, "b", 3},
      {"after two-byte characters", "x", "中文x", false, 1, 0, "x", 4},
      {"after a character beyond the BMP", "x", "\xf0\x9f\x98\x80x", false, 1, 0, "x", 4},
      {"group found from the match's start", "a(b)", "b ab", false, 1, 1, "b", 3},
      // The text is searched for from the match's start counted in UTF-16
      // units, which lies before the match here; the search follows the
      // object's case setting.
      {"search ignores case with the object", "a(bc)", "中中xBC Abc", false, 1, 1, "bc", 5},
      {"search keeps case with the object", "A(bc)", "中中xBC Abc", true, 1, 1, "bc", 9},
      {"match out of range", "b", "ab", false, 2, 0, "", -2},
      {"group out of range", "b", "ab", false, 1, 1, "", -2},
  };
  for (const Case& c : cases) {
    RegexObject regex;
    ASSERT_TRUE(regex.create(programText(c.pattern), programText(c.subject), c.caseSensitive)) << c.name;
    // Preset to a value no case expects, so the call has to write the position every time, -2
    // included.
    std::int32_t position = 12345;
    const std::string text =
        c.group == 0 ? regex.matchText(c.match, &position) : regex.subMatchText(c.match, c.group, &position);
    EXPECT_EQ(utf8(text), c.expectedText) << c.name;
    EXPECT_EQ(position, c.expectedPosition) << c.name;
  }
}

// A listing page in the site's markup: three sound effects, each a title
// link followed by its player, with decoys the patterns must step over.
const char kListingPage[] =
    "<html><head><meta charset=\"utf-8\"><title>综合音效</title></head><body>\n"
    "<a class='title' href=\"/nav.html\">导航</a>\n"
    "<ul class=\"list\">\n"
    "<li><a  class='title' target=\"_blank\" href=\"/yinxiao/1.html\">雷声 Thunder</a>\n"
    "  <div class=\"info\">时长 00:03</div>\n"
    "  <audio controls><source src=\"//cdn.example.test/1.ogg\" type=\"audio/ogg\">\n"
    "  <source src=\"//cdn.example.test/1.mp3\" type=\"audio/mpeg\"></audio></li>\n"
    "<li><A  CLASS='title' TARGET=\"_blank\" HREF=\"/yinxiao/2.html\">鸟鸣&amp;流水</A>\n"
    "  <audio controls><SOURCE SRC=\"https://cdn.example.test/2.mp3\" TYPE=\"audio/mpeg\"></audio></li>\n"
    "<li><a  class='title' target=\"_blank\" href=\"/yinxiao/3.html\"><b>门铃</b></a><audio controls>"
    "<source src=\"http://cdn.example.test/3.mp3\" type=\"audio/mpeg\"></audio></li>\n"
    "</ul>\n"
    "<div class=\"pages\"><a href=\"/p1.html\">1</a><a href=\"/p2.html\">2</a><a href=\"/p3.html\">3</a>"
    "<span class=\"ell\">...</span><a href=\"/p57.html\">57</a><a href=\"/p2.html\">下一页</a></div>\n"
    "</body></html>\n";

std::string withCrlf(std::string_view text) {
  // Puts a carriage return before every line feed, so the same page can be tried with both kinds
  // of line end.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(RegexObjectTest, DefaultPatternsOverARealisticPage) {
  // Group 1 is the title link's text as written, with inner markup and entities kept. Group 2 is
  // the mp3 source, not the ogg source before it in the first item. The navigation link at the top
  // is not an item.
  const Matches expectedItems = {
      {"雷声 Thunder", "//cdn.example.test/1.mp3"},
      {"鸟鸣&amp;流水", "https://cdn.example.test/2.mp3"},
      {"<b>门铃</b>", "http://cdn.example.test/3.mp3"},
  };
  for (const std::string& page : {std::string(kListingPage), withCrlf(kListingPage)}) {
    const char* lineEnds = page.find('\r') == std::string::npos ? "LF" : "CRLF";
    RegexObject items;
    // Case is ignored so that the second item's upper-case tags match. The quote marker is on and
    // matching is global.
    ASSERT_TRUE(items.create(programText(kDefaultPagePatternUtf8), programText(page), false, false, true, true))
        << lineEnds;
    Matches found;
    for (std::int32_t m = 1; m <= items.matchCount(); ++m)
      found.push_back({utf8(items.subMatchText(m, 1)), utf8(items.subMatchText(m, 2))});
    EXPECT_EQ(found, expectedItems) << lineEnds;

    RegexObject pager;
    ASSERT_TRUE(pager.create(programText(kEndPagePatternUtf8), programText(page), false, false, true, true))
        << lineEnds;
    // Must match exactly once and take 57 from the pager's links.
    ASSERT_EQ(pager.matchCount(), 1) << lineEnds;
    EXPECT_EQ(utf8(pager.subMatchText(1, 1)), "57") << lineEnds;
  }
}

}  // namespace
}  // namespace sfx
