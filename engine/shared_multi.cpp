#include "engine/shared_multi.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ports/concurrency.h"

namespace sfx {

SharedMulti::SharedMulti(CURLM* multi, int connections) : multi_(multi), connections_(connections) {
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl_multi_setopt(multi_, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(kStreamsPerConnection));
  applyConnections();
}

SharedMulti::~SharedMulti() { curl_multi_cleanup(multi_); }

void SharedMulti::setConnections(int connections) {
  connections_.store(connections, std::memory_order_relaxed);
  curl_multi_wakeup(multi_);
}

// The host limit bounds the connections libcurl opens, and keeps as many:
// the idle ones are the next transfers' to use.
void SharedMulti::applyConnections() {
  const int connections = connections_.load(std::memory_order_relaxed);
  if (connections == appliedConnections_) return;
  appliedConnections_ = connections;
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(connections));
}

LoopResult SharedMulti::run(CURL* easy, TransferControl* stop, ReceiveWatch& watch, const RoundHooks& hooks) {
  Transfer own{.easy = easy, .stop = stop, .watch = &watch, .hooks = &hooks};
  if (stop != nullptr) stop->attach(multi_);
  std::unique_lock lock(mutex_);
  transfers_.push_back(&own);
  curl_multi_wakeup(multi_);  // a driver asleep in its wait puts the transfer on at once
  const auto takeOwnTurn = [&] {
    if (!std::exchange(own.ownDue, false)) return;
    lock.unlock();
    if (hooks.ownTurn) hooks.ownTurn();
    lock.lock();
  };
  while (!own.result) {
    takeOwnTurn();
    if (own.result) break;
    if (driving_) {
      changed_.wait(lock);
      continue;
    }
    driving_ = true;
    while (!own.result) {
      lock.unlock();
      driveRound();
      lock.lock();
      takeOwnTurn();
    }
    // Another transfer's thread takes the handle over, if one is waiting.
    driving_ = false;
    changed_.notify_all();
  }
  lock.unlock();
  if (stop != nullptr) stop->detach();
  return *own.result;
}

void SharedMulti::end(Transfer& transfer, LoopResult result) {
  if (transfer.added) curl_multi_remove_handle(multi_, transfer.easy);
  {
    const std::lock_guard lock(mutex_);
    transfer.result = std::move(result);
    transfers_.remove(&transfer);
  }
  changed_.notify_all();
}

void SharedMulti::driveRound() {
  applyConnections();
  std::vector<Transfer*> live;
  {
    const std::lock_guard lock(mutex_);
    live.assign(transfers_.begin(), transfers_.end());
  }
  const std::size_t before = live.size();
  // Checked before libcurl works: a transfer stopped before its first round
  // sends no request. Only the driver touches `added`.
  std::erase_if(live, [this](Transfer* transfer) {
    if (transfer->stop != nullptr && transfer->stop->stopRequested()) {
      LoopResult stopped;
      stopped.end = LoopEnd::Stopped;
      end(*transfer, stopped);
      return true;
    }
    if (transfer->added) return false;
    if (const CURLMcode rc = curl_multi_add_handle(multi_, transfer->easy); rc != CURLM_OK) {
      end(*transfer, setupFailure(rc));
      return true;
    }
    transfer->added = true;
    return false;
  });
  if (live.empty()) return;

  int running = 0;
  if (const CURLMcode rc = curl_multi_perform(multi_, &running); rc != CURLM_OK) {
    for (Transfer* transfer : live) end(*transfer, setupFailure(rc));
    return;
  }
  bool ownTurnsDue = false;
  for (Transfer* transfer : live) {
    if (!transfer->hooks->between || !transfer->hooks->between()) continue;
    const std::lock_guard lock(mutex_);
    transfer->ownDue = true;
    ownTurnsDue = true;
  }
  if (ownTurnsDue) changed_.notify_all();
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    const auto done = std::find_if(live.begin(), live.end(), [message](const Transfer* transfer) {
      return transfer->easy == message->easy_handle;
    });
    if (done == live.end()) continue;
    LoopResult finished;
    finished.result = message->data.result;
    Transfer* transfer = *done;
    live.erase(done);
    end(*transfer, finished);
  }
  int waitMs = kMaxPollMs;
  std::erase_if(live, [this, &waitMs](Transfer* transfer) {
    const WatchCheck watched = checkWatch(*transfer->watch);
    if (watched.verdict == ReceiveVerdict::GoOn) {
      waitMs = std::min(waitMs, watched.waitMs);
      return false;
    }
    LoopResult timedOut;
    timedOut.end = LoopEnd::ReceiveTimeout;
    timedOut.verdict = watched.verdict;
    end(*transfer, timedOut);
    return true;
  });
  // A round that ended a transfer returns at once: its thread, the driver's
  // own perhaps, goes on without waiting for the others' next bytes.
  if (live.size() == before) curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
}

}  // namespace sfx
