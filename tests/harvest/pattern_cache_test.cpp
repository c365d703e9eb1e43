/*
 * Drives one PatternCache through a sequence of lookups, as a harvest does page after page, and
 * checks its running compile count after each. A lookup whose pattern or options differ from the
 * one before compiles; a repeat does not, even when the earlier compile was rejected. A pattern
 * that does not convert from program text gives no regex and no compile. Each regex returned is
 * then run over its subject, converted to UTF-8 first.
 */
#include "harvest/pattern_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

// One cache asked in turn, as a harvest asks it page after page.
TEST(PatternCacheTest, CompilesOnlyWhenThePatternOrItsOptionsChange) {
  constexpr RegexOptions kPlain{};
  constexpr RegexOptions kIgnoreCase{.ignoreCase = true};
  constexpr RegexOptions kMultiLine{.multiLine = true};
  struct Step {
    const char* name;
    std::string pattern;  // program text
    RegexOptions options;
    // Running total: the rejected pattern asked twice stays at 6, and "a(b)" asked again after
    // five other keys is expected to compile a seventh time.
    std::int32_t compilations;  // after the step
    bool converts;
    bool ok;
    std::string subject;  // program text
    std::size_t matches;  // in subject
  };
  const Step steps[] = {
      {"first pattern", "a(b)", kPlain, 1, true, true, "ab AB", 1},
      {"same again", "a(b)", kPlain, 1, true, true, "ab AB", 1},
      {"other case option", "a(b)", kIgnoreCase, 2, true, true, "ab AB", 2},
      {"other line option", "^b", kMultiLine, 3, true, true, "a\nb", 1},
      {"same text, line option off", "^b", kPlain, 4, true, true, "a\nb", 0},
      {"other text", programText("声(.)"), kPlain, 5, true, true, programText("声a 声b"), 2},
      {"rejected pattern", "a(", kPlain, 6, true, false, "", 0},
      {"rejected pattern kept", "a(", kPlain, 6, true, false, "", 0},
      {"pattern that does not convert", "a\x81", kPlain, 6, false, false, "", 0},
      {"not converting, asked again", "a\x81", kPlain, 6, false, false, "", 0},
      {"first pattern again", "a(b)", kPlain, 7, true, true, "ab AB", 1},
  };
  PatternCache cache;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Pcre2Regex* regex = cache.compiled(step.pattern, step.options);
    EXPECT_EQ(cache.compilations(), step.compilations);
    // A null regex means the pattern never reached the compiler, so nothing more can be checked
    // for it.
    ASSERT_EQ(regex != nullptr, step.converts);
    if (regex == nullptr) continue;
    EXPECT_EQ(regex->ok(), step.ok);
    const std::string utf8Subject = gb18030ToUtf8(step.subject).text;
    EXPECT_EQ(regex->findMatches(utf8Subject, MatchScope::All).count(), step.matches);
  }
}

}  // namespace
}  // namespace sfx
