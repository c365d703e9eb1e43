// The rule that ends a transfer whose server has gone silent or sends too
// slowly, one rule for the page fetch and the download engine: nothing
// received for the time-out, or fewer than a minimum of bytes in a stretch
// of the time-out's length. The first stretch starts with the answer's first
// byte, so a server may take its time to answer as long as it answers within
// the time-out. The watch reads no clock: every call is told the time, so a
// test can step through it without a server.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sfx {

enum class ReceiveVerdict {
  GoOn = 0,
  Silent,   // nothing received for the time-out
  TooSlow,  // fewer than the minimum of bytes in a stretch of the time-out
};

// The least a transfer must receive within one stretch of its time-out: a
// server that sends a byte a second is never silent for the time-out, yet
// would hold a page's window or a batch's file for days. A real listing page
// or sound file arrives at many kilobytes a second.
inline constexpr std::int64_t kMinBytesPerWindow = 1024;

struct ReceiveRule {
  std::chrono::milliseconds timeout;
  std::int64_t minBytesPerWindow = kMinBytesPerWindow;
};

class ReceiveWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReceiveWatch(ReceiveRule rule) : rule_(rule) {}

  // A request goes out: silence counts from now, the speed from the
  // answer's first byte. Called again for every request of a transfer (a
  // redirect's hop), which starts both afresh.
  void start(Clock::time_point now);
  // Bytes of the answer, headers included. Bytes before any request (an FTP
  // server's greeting) start the watch as a request would.
  void received(Clock::time_point now, std::int64_t bytes);
  // Whether the transfer has to end; a stretch that passes the minimum
  // begins the next. Before start() there is nothing to watch: GoOn.
  [[nodiscard]] ReceiveVerdict check(Clock::time_point now);
  // The earliest time at which check() can end the transfer; meaningful
  // once started().
  [[nodiscard]] Clock::time_point nextCheck() const;
  [[nodiscard]] bool started() const { return started_; }
  // For people: "nothing received for 20000 ms"; empty for GoOn.
  [[nodiscard]] std::string reason(ReceiveVerdict verdict) const;

 private:
  const ReceiveRule rule_;
  bool started_ = false;
  Clock::time_point lastReceived_;
  std::optional<Clock::time_point> windowStart_;  // unset until the answer's first byte
  std::int64_t windowBytes_ = 0;
};

}  // namespace sfx
