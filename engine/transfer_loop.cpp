/*
 * Drives one easy handle through repeated rounds: perform, let the hooks run, read libcurl's done
 * message, check the receive watch, then poll until the watch's next check is due. runOnPool first
 * leases the URL origin's connection, runs on its shared or lent multi handle, and returns the
 * lease once the pool has learned from the handle.
 */
#include "engine/transfer_loop.h"

#include <algorithm>
#include <optional>

#include "engine/connection_pool.h"

namespace sfx {

LoopResult setupFailure(CURLMcode code) {
  LoopResult out;
  out.end = LoopEnd::Setup;
  out.detail = curl_multi_strerror(code);
  return out;
}

WatchCheck checkWatch(ReceiveWatch& watch) {
  WatchCheck out;
  // Before the watch starts, it returns GoOn with the longest wait.
  if (!watch.started()) return out;
  const ReceiveWatch::Clock::time_point now = ReceiveWatch::Clock::now();
  out.verdict = watch.check(now);
  const auto untilCheck = std::chrono::ceil<std::chrono::milliseconds>(watch.nextCheck() - now);
  // For example, a check 250.3 ms away rounds up to 251; a check already due gives 0, and one 5 s
  // away is cut to kMaxPollMs.
  out.waitMs = static_cast<int>(std::clamp<std::int64_t>(untilCheck.count(), 0, kMaxPollMs));
  return out;
}

LoopResult runTransferLoop(CURLM* multi, CURL* easy, TransferControl* stop, ReceiveWatch& watch,
                           const RoundHooks& hooks) {
  if (const CURLMcode rc = curl_multi_add_handle(multi, easy); rc != CURLM_OK) return setupFailure(rc);
  if (stop != nullptr) stop->attach(multi);
  LoopResult out;
  for (;;) {
    // Checked before libcurl works: a transfer stopped before its first
    // round sends no request.
    if (stop != nullptr && stop->stopRequested()) {
      out.end = LoopEnd::Stopped;
      break;
    }
    int running = 0;
    if (const CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK) {
      out = setupFailure(rc);
      break;
    }
    if (hooks.between && hooks.between() && hooks.ownTurn) hooks.ownTurn();
    int queued = 0;
    // Only a done message for this easy handle ends the loop, and it carries libcurl's own code
    // for the transfer.
    if (const CURLMsg* message = curl_multi_info_read(multi, &queued);
        message != nullptr && message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      out.result = message->data.result;
      break;
    }
    const WatchCheck watched = checkWatch(watch);
    if (watched.verdict != ReceiveVerdict::GoOn) {
      out.end = LoopEnd::ReceiveTimeout;
      out.verdict = watched.verdict;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, watched.waitMs, nullptr);
  }
  // Detached before removal, so a late requestStop no longer wakes a multi handle this transfer
  // has left.
  if (stop != nullptr) stop->detach();
  curl_multi_remove_handle(multi, easy);
  return out;
}

LoopResult runOnPool(ConnectionPool& pool, std::string_view url, CURL* easy, TransferControl* stop, ReceiveWatch& watch,
                     const RoundHooks& hooks, const OnLent& onLent) {
  std::optional<ConnectionLease> lease = pool.lease(url, stop);
  // No lease means that a stop ended the wait at the origin's gate.
  if (!lease) {
    LoopResult stopped;
    stopped.end = LoopEnd::Stopped;
    return stopped;
  }
  // A lease with neither handle means libcurl could not create one.
  if (lease->multi() == nullptr && lease->shared() == nullptr) {
    LoopResult refused;
    refused.end = LoopEnd::Setup;
    refused.detail = "libcurl could not make a handle";
    return refused;
  }
  if (onLent) onLent();
  LoopResult out = lease->shared() != nullptr ? lease->shared()->run(easy, stop, watch, hooks)
                                              : runTransferLoop(lease->multi(), easy, stop, watch, hooks);
  lease->learnFrom(easy);
  // The body is done: the connection goes back for the next transfer, and
  // the gate lets the next one in, before the caller goes on.
  lease->release();
  return out;
}

}  // namespace sfx
