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

// Called between libcurl's rounds of work, outside its callbacks, on the loop's thread.
using BetweenRounds = std::function<void()>;

// Runs `easy` on `multi`. `stop` may be null (never stopped); `watch` is
// checked once started. The easy handle is taken off `multi` before this returns.
[[nodiscard]] LoopResult runTransferLoop(CURLM* multi, CURL* easy, TransferControl* stop, ReceiveWatch& watch,
                                         const BetweenRounds& between = {});

// Called once the gate has let the transfer in, before its first round.
using OnLent = std::function<void()>;

// The same on a connection of `pool`: waits at the gate of `url`'s origin
// (UTF-8; a stop ends the wait), runs the loop on the lent multi handle and
// gives it back, with its connection kept, before returning.
[[nodiscard]] LoopResult runOnPool(ConnectionPool& pool, std::string_view url, CURL* easy, TransferControl* stop,
                                   ReceiveWatch& watch, const BetweenRounds& between = {}, const OnLent& onLent = {});

}  // namespace sfx
