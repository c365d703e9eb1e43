// One transfer run to its end: the file made, libcurl's multi loop driven
// until libcurl finishes, a stop arrives or the server is taken as dead.
#include <algorithm>
#include <optional>

#include "engine/connection_pool.h"
#include "engine/file_transfer.h"

namespace sfx {
namespace {

// Longest sleep in the transfer loop. A stop wakes it at once and libcurl
// shortens it for its own timers; this only bounds a missed wake-up.
constexpr int kMaxPollMs = 1000;

}  // namespace

TransferReport FileTransfer::run() {
  const std::variant<Texts, const char*> converted = convertTexts();
  if (const char* const* bad = std::get_if<const char*>(&converted)) {
    return report(TransferError::BadText, std::string("the ") + *bad + " is not valid GB18030");
  }
  const Texts* texts = &std::get<Texts>(converted);
  if (const FileResult created = openFile(texts->target); created.error != FileError::Ok) {
    return report(TransferError::File, failureText(created));
  }
  control_.setFilePath(file_.path());

  easy_.reset(curl_easy_init());
  if (!easy_) return report(TransferError::Setup, "libcurl could not make a handle");
  if (const CURLcode rc = configure(*texts); rc != CURLE_OK) {
    return report(TransferError::Setup, curl_easy_strerror(rc));
  }
  if (const CURLcode rc = askForRest(); rc != CURLE_OK) return report(TransferError::Setup, curl_easy_strerror(rc));
  return transfer();
}

TransferReport FileTransfer::transfer() {
  std::optional<ConnectionLease> lease = context_.pool->lease(url_.url, &control_);
  if (!lease) return report(TransferError::Stopped, "a stop was requested");
  CURLM* multi = lease->multi();
  if (multi == nullptr) return report(TransferError::Setup, "libcurl could not make a handle");
  control_.attach(multi);
  // Set when the loop ends before libcurl has finished the transfer.
  TransferError early = TransferError::Ok;
  std::string earlyReason;
  CURLcode result = CURLE_OK;
  if (const CURLMcode rc = curl_multi_add_handle(multi, easy_.get()); rc != CURLM_OK) {
    early = TransferError::Setup;
    earlyReason = curl_multi_strerror(rc);
  }
  while (early == TransferError::Ok) {
    int running = 0;
    if (const CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK) {
      early = TransferError::Setup;
      earlyReason = curl_multi_strerror(rc);
      break;
    }
    if (begunPending_) {
      begunPending_ = false;
      if (onBegun_) onBegun_(totalLength_);
    }
    notePartialIfDue();
    int queued = 0;
    if (const CURLMsg* message = curl_multi_info_read(multi, &queued);
        message != nullptr && message->msg == CURLMSG_DONE) {
      result = message->data.result;
      break;
    }
    if (control_.stopRequested()) {
      early = TransferError::Stopped;
      earlyReason = "a stop was requested";
      break;
    }
    int waitMs = kMaxPollMs;
    if (watch_.started()) {
      const Clock::time_point now = Clock::now();
      if (const ReceiveVerdict verdict = watch_.check(now); verdict != ReceiveVerdict::GoOn) {
        early = TransferError::ReceiveTimeout;
        earlyReason = watch_.reason(verdict);
        break;
      }
      const auto untilCheck = std::chrono::ceil<std::chrono::milliseconds>(watch_.nextCheck() - now);
      waitMs = static_cast<int>(std::min<std::int64_t>(waitMs, untilCheck.count()));
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy_.get());
  control_.detach();
  // The body is done: the connection goes back for the next transfer, and
  // the gate lets the next one in before this file waits for its name.
  lease->release();
  return early != TransferError::Ok ? report(early, std::move(earlyReason)) : finish(result);
}

TransferReport FileTransfer::report(TransferError error, std::string reason) {
  easy_.reset();
  TransferReport out;
  out.error = error;
  out.reason = std::move(reason);
  out.bytes = file_.written();
  out.filePath = file_.path();
  if (error != TransferError::Ok) keepOrDiscard(out);
  return out;
}

}  // namespace sfx
