// The batch's time left, from bytes: the bytes still to come over the rate
// of the last few seconds. A row not yet started counts at the typical size
// of the rows fetched so far (their median, which one large file among many
// small ones does not carry off as it would the mean); the count of rows
// done says nothing of their size.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sfx {

// What is left of a batch at one moment.
struct BytesLeft {
  std::int64_t ofKnownRows = 0;  // the running rows whose length is known: length minus bytes in the file
  // Bytes in the files of running rows whose length is not known.
  std::int64_t inUnknownRows = 0;
  int unknownRows = 0;     // running rows whose length is not known
  int rowsNotStarted = 0;  // rows of the batch yet to start
};

class TimeLeft {
 public:
  using Clock = std::chrono::steady_clock;

  // The rate is measured over at most this much of the recent past: long
  // enough to smooth one second's ticks, short enough to follow the batch
  // when its small rows are done and one large row goes on alone.
  static constexpr Clock::duration kRateWindow = std::chrono::seconds(8);
  // No rate is told from less than this: one tick is no pace.
  static constexpr Clock::duration kMinRateSpan = std::chrono::seconds(2);
  // A last tick this many times faster or slower than the window is a new
  // pace (the small rows are done, and one row goes on alone at its
  // connection's rate), which the window would take seconds to follow.
  static constexpr double kPaceChange = 1.5;

  // A new batch begins at `at`, nothing received.
  void start(Clock::time_point at);
  // `bytes` more were received by `at` (a progress tick).
  void noteReceived(Clock::time_point at, std::int64_t bytes);
  // A row's file of `size` bytes was fetched whole.
  void noteFetched(std::int64_t size);
  // None while it cannot be estimated: no recent rate yet, nothing received
  // lately, or rows of unknown length and no fetched row to judge them by.
  [[nodiscard]] std::optional<std::chrono::seconds> estimate(const BytesLeft& left) const;

 private:
  struct Sample {
    Clock::time_point at;
    std::int64_t received;  // since the batch began
  };
  // Bytes per second from one sample to a later one.
  [[nodiscard]] static double rateBetween(const Sample& from, const Sample& to);

  std::deque<Sample> samples_;
  std::int64_t received_ = 0;
  std::vector<std::int64_t> fetchedSizes_;  // sorted
};

}  // namespace sfx
