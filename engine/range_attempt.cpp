/*
 * Runs one ranged request for the rest of a piece. setUp makes the easy handle, and configure
 * installs the shared transfer options, an If-Range header with the writer's validator, the range
 * and three callbacks that point back at this object. onHeader passes each line on, and takeAnswer
 * admits only a 206 for exactly the asked range. onData then writes each run at the piece's next
 * offset through the PartWriter and reports it through grew_. The first failure is kept, finish
 * turns the loop's result, that failure or a short body into one report, and completed stamps
 * bytes and transience on every report.
 */
#include "engine/range_attempt.h"

#include <algorithm>
#include <utility>

#include "engine/connection_pool.h"
#include "engine/curl_reason.h"
#include "engine/split_plan.h"
#include "engine/transfer_options.h"

namespace sfx {

// ranges is clamped to at least 1, so the per-range share of the task's limit never divides by
// zero.
RangeAttempt::RangeAttempt(const EngineTask& task, const TransferContext& context, PartWriter& writer,
                           const PartPiece& piece, int ranges, PieceGrew grew)
    : task_(task),
      context_(context),
      writer_(writer),
      piece_(piece),
      ranges_(std::max(ranges, 1)),
      grew_(std::move(grew)),
      range_(restOf(piece)),
      watch_({task.receiveTimeout, kMinBytesPerWindow}) {}

TransferReport RangeAttempt::setUp() {
  easy_.reset(curl_easy_init());
  if (!easy_) return completed(failed(TransferError::Setup, "libcurl could not make a handle"));
  // An option libcurl refuses becomes a Setup report carrying libcurl's own text.
  if (const CURLcode rc = configure(); rc != CURLE_OK) {
    return completed(failed(TransferError::Setup, curl_easy_strerror(rc)));
  }
  return completed({});
}

CURLcode RangeAttempt::configure() {
  CURL* easy = easy_.get();
  CURLcode rc = setTransferOptions(easy, task_, context_, errorBuffer_);
  // The lambda stops at the first failing option, so rc keeps the earliest error and later options
  // are skipped.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  // The file the pieces were begun from, or none of it: a changed file is
  // sent whole (200) and never mixed with the other pieces' bytes.
  const std::string ifRange = "If-Range: " + writer_.validator();
  // A null list means the header could not be built; the setup fails rather than sending a range
  // without If-Range.
  requestHeaders_.reset(curl_slist_append(nullptr, ifRange.c_str()));
  if (!requestHeaders_) return CURLE_OUT_OF_MEMORY;
  set(CURLOPT_HTTPHEADER, requestHeaders_.get());
  set(CURLOPT_RANGE, range_.c_str());
  // The first limit comes from the pool's next share; joinSpeedShare later replaces it with the
  // member's own limit.
  applySpeedLimit(context_.pool->speedShare().nextShare());
  set(CURLOPT_HEADERFUNCTION, &RangeAttempt::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &RangeAttempt::onData);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &RangeAttempt::onPrerequest);
  set(CURLOPT_PREREQDATA, this);
  return rc;
}

// The task's own limit holds for the file: each of its ranges takes its part.
void RangeAttempt::applySpeedLimit(std::int64_t share) {
  // The task's limit is split evenly among the ranges but never drops below 1, since 0 here means
  // no own limit. For example, 1000 over 4 ranges gives 250, and 3 over 4 gives 1.
  const std::int64_t own = task_.speedLimit > 0 ? std::max<std::int64_t>(task_.speedLimit / ranges_, 1) : 0;
  const std::int64_t limit = speedLimitOf(own, share);
  // The option is set only when the combined limit changes, so afterRound can run every round
  // cheaply.
  if (limit == appliedLimit_) return;
  appliedLimit_ = limit;
  curl_easy_setopt(easy_.get(), CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(limit));
}

void RangeAttempt::joinSpeedShare() {
  speedMember_.emplace(context_.pool->speedShare());
  applySpeedLimit(speedMember_->limit());
}

void RangeAttempt::afterRound() {
  if (speedMember_) applySpeedLimit(speedMember_->limit());
}

TransferReport RangeAttempt::finish(const LoopResult& loop) {
  speedMember_.reset();
  // A stall or time-out seen by the loop outranks anything the answer said.
  if (std::optional<TransferReport> early = endedEarly(loop, watch_, task_.receiveTimeout)) {
    return completed(*std::move(early));
  }
  // A 200 is no failure: the report is Ok, and the caller reads fileChanged() to start the split
  // file over.
  if (changed_) return completed({});
  result_ = loop.result;
  // A callback's failure comes before the curl code, because the abort it caused makes libcurl
  // report an error of its own.
  if (failure_.error != TransferError::Ok) return completed(failure_);
  if (result_ != CURLE_OK) return completed(networkFailure(easy_.get(), result_, errorBuffer_));
  if (!answered_) {
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status_);
    return completed(failedHttp(status_));
  }
  // For a piece with first 0, end 1000 and done 400, the rest is 600, so 550 received is short. It
  // is given libcurl's own code for a short body.
  if (received_ < piece_.end - piece_.first - piece_.done) {
    // A body that ended early, as libcurl says of a short one.
    result_ = CURLE_PARTIAL_FILE;
    return completed(
        failed(TransferError::Network, "the range bytes=" + range_ + " ended short", networkReason(result_, 0)));
  }
  return completed({});
}

void RangeAttempt::fail(TransferReport failure) {
  // Only the first failure counts; later ones follow from the abort it caused.
  if (failure_.error != TransferError::Ok) return;
  failure_ = std::move(failure);
}

bool RangeAttempt::header(std::string_view line) {
  // Header bytes count for the watch too, so an answer's headers keep it from going silent.
  watch_.received(ReceiveWatch::Clock::now(), static_cast<std::int64_t>(line.size()));
  const std::optional<long> status = answerLines_.take(line, easy_.get(), headers_);
  // Until the status of the answer is known, each line is accepted.
  return !status || takeAnswer(*status);
}

bool RangeAttempt::takeAnswer(long status) {
  status_ = status;
  if (status == 200) {
    changed_ = true;  // ends the transfer: the file is fetched afresh
    return false;
  }
  if (status != 206) {
    fail(failedHttp(status));
    return false;
  }
  // Content-Range must name the piece's rest within the total the part knows. refused_ lets
  // transient() tell this refusal apart.
  if (!answersRestOf(headers_.contentRange, piece_, writer_.totalLength())) {
    refused_ = true;
    fail(failed(TransferError::HttpStatus,
                "HTTP 206 (" + headers_.contentRange + ") for another range than bytes=" + range_ + " of " +
                    std::to_string(writer_.totalLength()),
                ReasonCode::RangeRefused));
    return false;
  }
  answered_ = true;
  return true;
}

bool RangeAttempt::data(const char* bytes, std::size_t size) {
  watch_.received(ReceiveWatch::Clock::now(), static_cast<std::int64_t>(size));
  // Body bytes without an admitted 206 are never written.
  if (!answered_) return false;
  // For example, with first 0, end 1000, done 400 and received 500, there are 100 bytes left. A
  // run of 150 is refused whole, not cut to 100.
  const std::int64_t left = piece_.end - piece_.first - piece_.done - received_;
  if (static_cast<std::int64_t>(size) > left) {
    // More than the range it named: not a byte of it past the piece's end.
    refused_ = true;
    fail(failed(TransferError::HttpStatus, "HTTP 206 with a body longer than bytes=" + range_,
                ReasonCode::RangeRefused));
    return false;
  }
  // With the same numbers, the run goes to offset 900.
  const std::int64_t offset = piece_.first + piece_.done + received_;
  if (const FileResult written = writer_.writeAt(offset, bytes, size); written.error != FileError::Ok) {
    fail(failedFile(written));
    return false;
  }
  received_ += static_cast<std::int64_t>(size);
  // grew_ runs only after a successful write, so the driver's count matches the file.
  grew_(static_cast<std::int64_t>(size));
  return true;
}

bool RangeAttempt::transient(TransferError error) const { return transientFailure(error, result_, status_, refused_); }

TransferReport RangeAttempt::completed(TransferReport out) const {
  // Every report, failures included, tells how far the piece got.
  out.bytes = received_;
  if (out.error != TransferError::Ok) {
    out.transient = transient(out.error);
    out.retryAfter = headers_.retryAfter;
  }
  return out;
}

std::size_t RangeAttempt::onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  // No exception may cross libcurl's C frames. A throw, like a false return, gives 0, which
  // libcurl takes as an abort of the transfer.
  try {
    return static_cast<RangeAttempt*>(self)->header({data, size * count}) ? size * count : 0;
  } catch (...) {
    return 0;
  }
}

std::size_t RangeAttempt::onData(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<RangeAttempt*>(self)->data(data, size * count) ? size * count : 0;
  } catch (...) {
    return 0;
  }
}

int RangeAttempt::onPrerequest(void* self, char*, char*, int, int) noexcept {
  // Each request, a redirect's hop included, restarts the silence count.
  static_cast<RangeAttempt*>(self)->watch_.start(ReceiveWatch::Clock::now());
  return CURL_PREREQFUNC_OK;
}

}  // namespace sfx
