// The window's event loop as the queue sees it, for the queue benchmark:
// the controller's two timers tick at the periods it sets on the toolkit,
// and the tasks the engine posts run as they arrive, all on the calling
// thread.
//
// A timer behaves as the window's does: setting the period it already has
// leaves it running undisturbed, a new period restarts it, 0 stops it, and
// ticks missed while the thread was busy are not made up for.
#pragma once

#include <chrono>
#include <functional>

#include "queue/queue_controller.h"
#include "tests/support/fake_toolkit.h"

namespace sfx::bench {

class QueueEventLoop {
 public:
  QueueEventLoop(test::FakeToolkit& ui, QueueController& controller) : ui_(ui), controller_(controller) {}

  // Runs ticks and posted tasks until `done()` holds after one of them (true),
  // or until `limit` has passed (false).
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // The longest a due tick waited for the thread so far: how long the window
  // would have stayed deaf to the user.
  [[nodiscard]] std::chrono::steady_clock::duration maxTickDelay() const { return maxTickDelay_; }
  // The longest single dispatch tick, progress tick and round of posted
  // tasks: where a delay came from.
  [[nodiscard]] std::chrono::steady_clock::duration longestDispatch() const { return longestDispatch_; }
  [[nodiscard]] std::chrono::steady_clock::duration longestProgress() const { return longestProgress_; }
  [[nodiscard]] std::chrono::steady_clock::duration longestPump() const { return longestPump_; }

 private:
  using Clock = std::chrono::steady_clock;

  struct Timer {
    int periodMs = 0;  // 0: stopped
    Clock::time_point next;
    [[nodiscard]] bool due(Clock::time_point now) const { return periodMs > 0 && now >= next; }
  };

  // Takes up the periods the controller last set on the toolkit.
  void followPeriods(Clock::time_point now);
  [[nodiscard]] bool periodsChanged();

  test::FakeToolkit& ui_;
  QueueController& controller_;
  Timer dispatch_;
  Timer progress_;
  Clock::duration maxTickDelay_{};
  Clock::duration longestDispatch_{};
  Clock::duration longestProgress_{};
  Clock::duration longestPump_{};
};

}  // namespace sfx::bench
