/*
 * Tests playTimeText, which writes milliseconds as two-digit minutes and seconds, dropping any
 * part below a second. Minutes go past 59 rather than turning into hours (4500000 ms is 75:00),
 * and -1 shows as "--:--".
 */
#include "text/play_time.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(PlayTime, MinutesAndSecondsCutToTheWholeSecond) {
  struct Case {
    const char* name;
    std::int64_t ms;
    const char* expected;
  };
  const Case cases[] = {
      {"start", 0, "00:00"},
      {"just short of a second", 999, "00:00"},
      {"three seconds", 3000, "00:03"},
      {"a minute less a millisecond", 59999, "00:59"},
      {"a minute", 60000, "01:00"},
      {"twelve minutes seven", 727000, "12:07"},
      {"past an hour", 4500000, "75:00"},
      {"unknown", -1, "--:--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(playTimeText(c.ms), c.expected);
  }
}

}  // namespace
}  // namespace sfx
