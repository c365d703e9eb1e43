// The one multi handle of an https origin, shared by every transfer to it,
// whatever thread runs each: libcurl multiplexes them over HTTP/2 when the
// server offers it (ALPN), many streams on one connection, and otherwise
// opens connections up to the host limit, one transfer on each at a time,
// as the lent handles of plain HTTP do. A new transfer waits for the first
// connection's answer before opening another (CURLOPT_PIPEWAIT).
//
// libcurl drives a multi handle from one thread at a time, so the threads
// take turns: whichever waits first drives the handle for every transfer on
// it, the others sleep until theirs has ended, and a driver whose own
// transfer has ended hands the handle to one still waiting. A transfer's
// callbacks may therefore run on another task's thread, never two at once,
// and only while its own thread sleeps in run().
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>

#include "engine/receive_watch.h"
#include "engine/transfer_control.h"
#include "engine/transfer_loop.h"

namespace sfx {

class SharedMulti {
 public:
  // Takes `multi`, with at most `connections` connections to the origin.
  SharedMulti(CURLM* multi, int connections);
  ~SharedMulti();  // closes the connections; no transfer may be left
  SharedMulti(const SharedMulti&) = delete;
  SharedMulti& operator=(const SharedMulti&) = delete;

  // Holds from the driver's next round on.
  void setConnections(int connections);

  // As runTransferLoop, with `easy` on the shared handle: returns once the
  // transfer has ended, a stop or the receive watch ended it, and `easy` is
  // off the handle. The hooks' `between` runs on the driving thread, their
  // `ownTurn` on this one.
  [[nodiscard]] LoopResult run(CURL* easy, TransferControl* stop, ReceiveWatch& watch, const RoundHooks& hooks);

 private:
  struct Transfer {
    CURL* easy = nullptr;
    TransferControl* stop = nullptr;
    ReceiveWatch* watch = nullptr;
    const RoundHooks* hooks = nullptr;
    bool added = false;                  // the driver's
    bool ownDue = false;                 // `between` asked for the transfer's own thread
    std::optional<LoopResult> result{};  // set once, under mutex_, when it has ended
  };

  // One round of libcurl's work for every transfer on the handle, then a
  // wait for the next; the driving thread only, without mutex_.
  void driveRound();
  // Takes `transfer` off the handle and hands its result to its thread,
  // which may return at once: the driver must not touch it afterwards.
  void end(Transfer& transfer, LoopResult result);
  void applyConnections();

  CURLM* const multi_;
  std::atomic<int> connections_;
  int appliedConnections_ = 0;  // as the handle has it; the driver's
  std::mutex mutex_;            // guards transfers_, driving_ and each transfer's ownDue and result
  std::condition_variable changed_;
  std::list<Transfer*> transfers_;  // those not yet ended, in the order they came
  bool driving_ = false;
};

}  // namespace sfx
