// The time left from bytes, against a simulated batch on a fake clock: each
// tick's estimate is compared with the time the simulation then still takes.
#include "queue/time_left.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace sfx {
namespace {

using namespace std::chrono_literals;
using Clock = TimeLeft::Clock;

constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kMegabyte = 1024 * kKilobyte;

struct SimRow {
  std::int64_t size;
  std::int64_t done = 0;  // in its file at the start: a part from an earlier run
};

// A batch as the queue runs it: rows start in list order, `concurrency` at
// once; every running row gets the same share of the link's rate, none more
// than the server's rate for one connection.
struct Batch {
  std::vector<SimRow> rows;
  int concurrency = 4;
  double linkRate = 200.0 * kKilobyte;  // bytes per second, all rows together
  double connectionRate = 1e12;         // bytes per second, one row
};

struct Tick {
  double at;  // seconds since the batch began
  std::optional<std::chrono::seconds> estimate;
};

// Runs the batch in steps of 10 ms, with a progress tick every second as
// the queue has, and returns each tick's estimate and the batch's length.
std::vector<Tick> run(Batch batch, double& length) {
  constexpr double kStep = 0.01;
  const Clock::time_point begin{};
  TimeLeft timeLeft;
  timeLeft.start(begin);
  std::vector<Tick> ticks;
  std::size_t next = 0;
  std::vector<std::size_t> running;
  std::int64_t receivedSinceTick = 0;
  int step = 0;
  double receivedFraction = 0;
  for (double now = 0;; now = ++step * kStep) {
    while (static_cast<int>(running.size()) < batch.concurrency && next < batch.rows.size()) running.push_back(next++);
    if (running.empty()) break;
    if (step > 0 && step % 100 == 0) {  // a progress tick, once a second
      timeLeft.noteReceived(begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(now)),
                            receivedSinceTick);
      receivedSinceTick = 0;
      BytesLeft left;
      for (const std::size_t i : running) left.ofKnownRows += batch.rows[i].size - batch.rows[i].done;
      left.rowsNotStarted = static_cast<int>(batch.rows.size() - next);
      ticks.push_back({now, timeLeft.estimate(left)});
    }
    const double share = std::min(batch.linkRate / static_cast<double>(running.size()), batch.connectionRate) * kStep;
    std::vector<std::size_t> still;
    for (const std::size_t i : running) {
      SimRow& row = batch.rows[i];
      receivedFraction += share;
      const auto whole = static_cast<std::int64_t>(receivedFraction);
      receivedFraction -= static_cast<double>(whole);
      const std::int64_t taken = std::min(whole, row.size - row.done);
      row.done += taken;
      receivedSinceTick += taken;
      if (row.done < row.size) {
        still.push_back(i);
      } else {
        timeLeft.noteFetched(row.size);
      }
    }
    running = still;
    length = now + kStep;
  }
  return ticks;
}

std::vector<SimRow> oneLargeAndSmall(std::int64_t largeDone) {
  std::vector<SimRow> rows{{5 * kMegabyte, largeDone}};
  rows.insert(rows.end(), 19, SimRow{50 * kKilobyte});
  return rows;
}

// After the first tenth of the batch every tick tells the time left, within
// 30 % (or the second the text is rounded to).
TEST(TimeLeft, BytesOverTheRecentRateFollowABatchOfOneLargeAndManySmallRows) {
  struct Case {
    const char* name;
    Batch batch;
  };
  const Case cases[] = {
      {"the large row first, a link of 200 KB/s", {oneLargeAndSmall(0)}},
      {"the large row resumed with 3.2 MB to come", {oneLargeAndSmall(5 * kMegabyte - 3277 * kKilobyte)}},
      {"200 KB/s for each connection", {oneLargeAndSmall(0), 4, 1e12, 200.0 * kKilobyte}},
      // A row's length is known once it begins: the large one is second.
      {"one at a time",
       {[] {
          std::vector<SimRow> rows = oneLargeAndSmall(0);
          std::swap(rows[0], rows[1]);
          return rows;
        }(),
        1}},
      {"small rows after 40 more small ones", {[] {
         std::vector<SimRow> rows(40, SimRow{30 * kKilobyte});
         const std::vector<SimRow> rest = oneLargeAndSmall(0);
         rows.insert(rows.begin() + 2, rest.begin(), rest.end());
         return rows;
       }()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double length = 0;
    const std::vector<Tick> ticks = run(c.batch, length);
    ASSERT_GT(length, 10.0);
    for (const Tick& tick : ticks) {
      if (tick.at < length / 10) continue;
      SCOPED_TRACE(tick.at);
      const double truth = length - tick.at;
      ASSERT_TRUE(tick.estimate.has_value()) << "nothing told with " << truth << " s to go";
      const auto told = static_cast<double>(tick.estimate->count());
      EXPECT_LE(std::fabs(told - truth), std::max(0.3 * truth, 1.0)) << told << " s told for " << truth << " s";
    }
  }
}

// The old estimate, from the count of rows ended, told "剩余约1秒" here.
TEST(TimeLeft, NineteenSmallRowsDoneAndOneLargeRunningIsNotASecond) {
  TimeLeft timeLeft;
  const Clock::time_point begin{};
  timeLeft.start(begin);
  for (int second = 1; second <= 10; ++second)
    timeLeft.noteReceived(begin + std::chrono::seconds(second), 200 * kKilobyte);
  for (int row = 0; row < 19; ++row) timeLeft.noteFetched(50 * kKilobyte);
  BytesLeft left;
  left.ofKnownRows = 4 * kMegabyte;
  EXPECT_EQ(timeLeft.estimate(left), std::chrono::seconds(21));  // 4096 KB at 200 KB/s
}

TEST(TimeLeft, NothingIsToldWithoutAnEstimate) {
  const Clock::time_point begin{};
  struct Case {
    const char* name;
    std::vector<std::int64_t> receivedEachSecond;
    BytesLeft left;
  };
  BytesLeft known;
  known.ofKnownRows = kMegabyte;
  BytesLeft notStartedOnly;
  notStartedOnly.rowsNotStarted = 3;
  BytesLeft nothingLeft;
  const Case cases[] = {
      {"no tick yet", {}, known},
      {"one tick is no pace", {kKilobyte}, known},
      {"nothing received lately", {0, 0, 0}, known},
      {"rows to come and none fetched to judge them by", {kKilobyte, kKilobyte, kKilobyte}, notStartedOnly},
      {"nothing left to come", {kKilobyte, kKilobyte, kKilobyte}, nothingLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeLeft timeLeft;
    timeLeft.start(begin);
    for (std::size_t i = 0; i < c.receivedEachSecond.size(); ++i)
      timeLeft.noteReceived(begin + std::chrono::seconds(i + 1), c.receivedEachSecond[i]);
    EXPECT_EQ(timeLeft.estimate(c.left), std::nullopt);
  }
}

}  // namespace
}  // namespace sfx
