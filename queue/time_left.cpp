/*
 * Keeps a short history of cumulative bytes received per tick, and a sorted list of whole-file
 * sizes. estimate divides the bytes still to come by the rate over that history, or by the last
 * tick's rate when it differs sharply. Rows of unknown size are valued at the median fetched size.
 */
#include "queue/time_left.h"

#include <algorithm>
#include <cmath>

namespace sfx {

void TimeLeft::start(Clock::time_point at) {
  samples_.clear();
  received_ = 0;
  fetchedSizes_.clear();
  samples_.push_back({at, 0});
}

void TimeLeft::noteReceived(Clock::time_point at, std::int64_t bytes) {
  received_ += std::max<std::int64_t>(bytes, 0);
  samples_.push_back({at, received_});
  // Keep the newest sample at or before the window's start, as the rate's base.
  while (samples_.size() > 2 && samples_[1].at <= at - kRateWindow) samples_.pop_front();
}

void TimeLeft::noteFetched(std::int64_t size) {
  // Inserting at upper_bound keeps fetchedSizes_ sorted, so the median in estimate is a plain
  // index.
  fetchedSizes_.insert(std::upper_bound(fetchedSizes_.begin(), fetchedSizes_.end(), size), size);
}

double TimeLeft::rateBetween(const Sample& from, const Sample& to) {
  const double seconds = std::chrono::duration<double>(to.at - from.at).count();
  return seconds > 0 ? static_cast<double>(to.received - from.received) / seconds : 0;
}

std::optional<std::chrono::seconds> TimeLeft::estimate(const BytesLeft& left) const {
  if (samples_.size() < 2) return std::nullopt;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const Clock::duration span = last.at - first.at;
  if (span < kMinRateSpan || last.received <= first.received) return std::nullopt;
  double bytesPerSecond = rateBetween(first, last);
  const double lastTick = rateBetween(samples_[samples_.size() - 2], last);
  // Example: a window rate of 100 KB/s and a last tick of 200 KB/s; 200 exceeds 150, so 200 is
  // used.
  if (lastTick > 0 && (lastTick > bytesPerSecond * kPaceChange || lastTick * kPaceChange < bytesPerSecond)) {
    bytesPerSecond = lastTick;
  }

  double toCome = static_cast<double>(std::max<std::int64_t>(left.ofKnownRows, 0));
  if (left.unknownRows + left.rowsNotStarted > 0) {
    if (fetchedSizes_.empty()) return std::nullopt;
    // The lower median: with sizes 1, 5, 9, 40 the index is (4-1)/2 = 1, giving 5.
    const auto typical = static_cast<double>(fetchedSizes_[(fetchedSizes_.size() - 1) / 2]);
    // Bytes already in unknown-length rows come off their typical total, floored at zero.
    toCome += std::max(typical * left.unknownRows - static_cast<double>(left.inUnknownRows), 0.0);
    toCome += typical * left.rowsNotStarted;
  }
  if (toCome <= 0) return std::nullopt;  // the last bytes are in: nothing to tell
  return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(toCome / bytesPerSecond)));
}

}  // namespace sfx
