/*
 * Judges one transfer's silence and speed from times its callers pass in. start and received move
 * the last-received time, and received opens the speed stretch at the first byte and sums its
 * bytes. check compares both against the rule and rolls a stretch that met the minimum into a
 * fresh one.
 */
#include "engine/receive_watch.h"

#include <algorithm>

namespace sfx {

void ReceiveWatch::start(Clock::time_point now) {
  started_ = true;
  lastReceived_ = now;
  windowStart_.reset();
  windowBytes_ = 0;
}

void ReceiveWatch::received(Clock::time_point now, std::int64_t bytes) {
  if (!started_) start(now);
  lastReceived_ = now;
  if (!windowStart_) windowStart_ = now;
  windowBytes_ += bytes;
}

ReceiveVerdict ReceiveWatch::check(Clock::time_point now) {
  if (!started_) return ReceiveVerdict::GoOn;
  // With a 20000 ms time-out, a check exactly 20000 ms after the last byte already says Silent.
  if (now - lastReceived_ >= rule_.timeout) return ReceiveVerdict::Silent;
  if (!windowStart_ || now - *windowStart_ < rule_.timeout) return ReceiveVerdict::GoOn;
  // Only a whole stretch is judged: with a 1024-byte minimum, 900 bytes in it gives TooSlow.
  if (windowBytes_ < rule_.minBytesPerWindow) return ReceiveVerdict::TooSlow;
  windowStart_ = now;
  windowBytes_ = 0;
  return ReceiveVerdict::GoOn;
}

ReceiveWatch::Clock::time_point ReceiveWatch::nextCheck() const {
  // The earlier of the two deadlines; with no stretch begun yet, only the silence deadline counts.
  return std::min(lastReceived_, windowStart_.value_or(lastReceived_)) + rule_.timeout;
}

std::string ReceiveWatch::reason(ReceiveVerdict verdict) const {
  const std::string timeout = std::to_string(rule_.timeout.count()) + " ms";
  switch (verdict) {
    case ReceiveVerdict::GoOn:
      return {};
    case ReceiveVerdict::Silent:
      return "nothing received for " + timeout;
    case ReceiveVerdict::TooSlow:
      return "fewer than " + std::to_string(rule_.minBytesPerWindow) + " bytes received in " + timeout;
  }
  return {};
}

}  // namespace sfx
