/*
 * Checks the batch summary that totalsText writes from the batch's counts, an optional rate, an
 * optional time left and a stopped flag.
 */
#include "queue/batch_totals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

using std::chrono::seconds;

TEST(BatchTotals, TextWhileRunningAndOnceOver) {
  struct Case {
    const char* name;
    BatchTotals totals;
    std::optional<std::int64_t> rate;
    std::optional<seconds> left;
    bool stopped;
    const char* expected;  // UTF-8
  };
  // Worked numbers: 1310720 B/s is 1.25 MB and shows "1.25MB/S" without the column's blank. 125 s
  // shows "2分05秒", and 3 h 7 min 59 s shows "3小时07分" with the seconds dropped. A missing rate or
  // time drops its part, and stopped drops both even when they are given.
  const Case cases[] = {
      {"first tick", {8, 0, 0, 0}, 0, std::nullopt, false, "共8个：完成0，失败0，0B/S"},
      {"rate without the column's padding",
       {8, 3, 1, 0},
       1310720,
       seconds(125),
       false,
       "共8个：完成3，失败1，1.25MB/S，剩余约2分05秒"},
      {"under a minute", {8, 3, 1, 0}, 1536, seconds(45), false, "共8个：完成3，失败1，1.5KB/S，剩余约45秒"},
      {"hours",
       {9000, 10, 0, 0},
       std::nullopt,
       seconds(3 * 3600 + 7 * 60 + 59),
       false,
       "共9000个：完成10，失败0，剩余约3小时07分"},
      {"over", {8, 7, 1, 0}, std::nullopt, std::nullopt, false, "共8个：完成7，失败1"},
      {"stopped drops rate and time", {8, 3, 0, 2}, 5000, seconds(9), true, "共8个：完成3，失败0，已停止"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(totalsText(c.totals, c.rate, c.left, c.stopped), programText(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace sfx
