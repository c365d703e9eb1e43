// libcurl's multi loop, one for the page fetches and the file transfers:
// one easy handle driven on a multi handle until libcurl has finished it, a
// stop is requested or the receive watch ends it. A stop from another thread
// wakes the loop at once (TransferControl); the loop sleeps no longer than
// the watch's next check, nor than its longest poll.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>
#include <string_view>

#include "engine/receive_watch.h"
#include "engine/transfer_control.h"

namespace sfx {

class ConnectionPool;

enum class LoopEnd {
  Finished = 0,    // libcurl finished the transfer: its code says how
  Stopped,         // stopped from outside, at the host gate or on the wire
  ReceiveTimeout,  // the receive watch ended the transfer
  Setup,           // libcurl refused the multi handle or its work
};

struct LoopResult {
  LoopEnd end = LoopEnd::Finished;
  CURLcode result = CURLE_OK;                     // when Finished
  ReceiveVerdict verdict = ReceiveVerdict::GoOn;  // when ReceiveTimeout
  std::string detail;                             // when Setup: libcurl's reason
};

// What a loop calls for its transfer besides libcurl.
struct RoundHooks {
  // After each of libcurl's rounds, outside its callbacks, on the thread
  // driving the handle, which for a shared handle may be another
  // transfer's: true when the transfer's own thread has something to do.
  std::function<bool()> between;
  // On the transfer's own thread, soon after `between` asked for it.
  std::function<void()> ownTurn;
};

// The longest sleep between libcurl's rounds. A stop wakes the loop at once,
// libcurl shortens the sleep for its own timers and the receive watch for its
// next check; this only bounds a wake-up that was missed.
inline constexpr int kMaxPollMs = 1000;

// The receive watch between two rounds: the verdict, and while it is GoOn
// how long the loop may sleep before the watch's next check.
struct WatchCheck {
  ReceiveVerdict verdict = ReceiveVerdict::GoOn;
  int waitMs = kMaxPollMs;
};
[[nodiscard]] WatchCheck checkWatch(ReceiveWatch& watch);

// The loop's end when libcurl refused the multi handle or its work.
[[nodiscard]] LoopResult setupFailure(CURLMcode code);

// Runs `easy` on `multi`. `stop` may be null (never stopped); `watch` is
// checked once started. The easy handle is taken off `multi` before this returns.
[[nodiscard]] LoopResult runTransferLoop(CURLM* multi, CURL* easy, TransferControl* stop, ReceiveWatch& watch,
                                         const RoundHooks& hooks = {});

// Called once the gate has let the transfer in, before its first round.
using OnLent = std::function<void()>;

// The same on a connection of `pool`: waits at the gate of `url`'s origin
// (UTF-8; a stop ends the wait), runs the loop on the lent multi handle (or
// the origin's shared one, engine/shared_multi.h) and gives it back, with
// its connection kept, before returning. The pool learns from the answer
// whether the origin speaks HTTP/2.
[[nodiscard]] LoopResult runOnPool(ConnectionPool& pool, std::string_view url, CURL* easy, TransferControl* stop,
                                   ReceiveWatch& watch, const RoundHooks& hooks = {}, const OnLent& onLent = {});

}  // namespace sfx
