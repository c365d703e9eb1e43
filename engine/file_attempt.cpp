#include "engine/file_attempt.h"

#include <algorithm>
#include <vector>

#include "engine/connection_pool.h"
#include "engine/split_plan.h"
#include "engine/transfer_options.h"
#include "text/ascii.h"

namespace sfx {

TransferReport FileAttempt::setUp() {
  // Never a TLS transfer without the roots the user named: it would trust less than asked.
  if (const TrustedRoots& roots = context_.pool->roots(); roots.error != TrustError::Ok &&
                                                          context_.caBundleFile.empty() &&
                                                          startsWithNoCase(task_.download.url, "https:")) {
    return completed(failed(TransferError::Setup, trustFailureDetail(roots), ReasonCode::TrustFile));
  }
  easy_.reset(curl_easy_init());
  if (!easy_) return completed(failed(TransferError::Setup, "libcurl could not make a handle"));
  CURLcode rc = configure();
  if (rc == CURLE_OK) rc = setRequest();
  if (rc != CURLE_OK) return completed(failed(TransferError::Setup, curl_easy_strerror(rc)));
  return completed({});
}

CURLcode FileAttempt::configure() {
  CURL* easy = easy_.get();
  CURLcode rc = setTransferOptions(easy, task_, context_, errorBuffer_);
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  if (rc == CURLE_OK) rc = applySpeedLimit(context_.pool->speedShare().nextShare());
  set(CURLOPT_HEADERFUNCTION, &FileAttempt::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &FileAttempt::onData);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &FileAttempt::onPrerequest);
  set(CURLOPT_PREREQDATA, this);
  return rc;
}

// What the request asks beyond libcurl's defaults: every header it adds is
// listed here, and the Range of a kept part's rest, with If-Range.
CURLcode FileAttempt::setRequest() {
  asked_ = rangeToAsk(writer_.kept(), writer_.reopened());
  std::vector<std::string> headers;
  if (asked_.from > 0) headers.push_back("If-Range: " + asked_.ifRange);

  for (const std::string& header : headers) {
    curl_slist* list = curl_slist_append(requestHeaders_.get(), header.c_str());
    if (list == nullptr) return CURLE_OUT_OF_MEMORY;
    static_cast<void>(requestHeaders_.release());  // the head of the same list
    requestHeaders_.reset(list);
  }
  CURLcode rc = CURLE_OK;
  if (requestHeaders_) rc = curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, requestHeaders_.get());
  if (rc == CURLE_OK && asked_.from > 0) {
    // CURLOPT_RANGE rather than a resume offset: libcurl then takes a 200
    // answer too, which starts the file over instead of failing.
    rangeText_ = std::to_string(asked_.from) + "-";
    rc = curl_easy_setopt(easy_.get(), CURLOPT_RANGE, rangeText_.c_str());
  }
  return rc;
}

CURLcode FileAttempt::applySpeedLimit(std::int64_t share) {
  const std::int64_t limit = speedLimitOf(task_.speedLimit, share);
  if (limit == appliedLimit_) return CURLE_OK;
  appliedLimit_ = limit;
  // libcurl reads the limit afresh as it receives, so a changed share holds at once.
  return curl_easy_setopt(easy_.get(), CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(limit));
}

void FileAttempt::joinSpeedShare() {
  speedMember_.emplace(context_.pool->speedShare());
  static_cast<void>(applySpeedLimit(speedMember_->limit()));
}

bool FileAttempt::afterRound() {
  if (speedMember_) static_cast<void>(applySpeedLimit(speedMember_->limit()));
  writer_.noteIfDue(Clock::now());
  // Once asked, the flag is the task's thread's to clear: not read here again.
  if (begunAsked_ || !begunPending_) return false;
  begunAsked_ = true;
  return true;
}

TransferReport FileAttempt::finish(const LoopResult& loop) {
  speedMember_.reset();  // the body is done: the others' shares grow
  if (std::optional<TransferReport> early = endedEarly(loop, watch_, task_.receiveTimeout)) {
    return completed(*std::move(early));
  }
  // The body was refused on purpose, to be fetched in ranges.
  if (split_) return completed({});
  result_ = loop.result;
  if (failure_.error != TransferError::Ok) return completed(failure_);
  if (result_ != CURLE_OK) return completed(networkFailure(easy_.get(), result_, errorBuffer_));
  const char* scheme = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_SCHEME, &scheme);
  if (scheme != nullptr && startsWithNoCase(scheme, "http") && !answered_) {
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status_);
    return completed(failedHttp(status_));
  }
  // No response headers (FTP) and no data: an empty file.
  if (!begun_ && !begin()) return completed(failure_);
  deliverBegun();
  return completed({});
}

void FileAttempt::fail(TransferReport failure) {
  if (failure_.error != TransferError::Ok) return;
  failure_ = std::move(failure);
}

// The final response: false (with the failure set) when it brings no file.
bool FileAttempt::takeAnswer(long status) {
  status_ = status;
  plan_ = planResume(writer_.kept(), writer_.reopened(), {status, headers_.contentRange});
  if (plan_.action == ResumeAction::StartOver && offersSplit(status)) return false;
  switch (plan_.action) {
    case ResumeAction::Fail:
      fail(failedHttp(status));
      return false;
    case ResumeAction::Refuse:
      refused_ = true;
      writer_.distrust();
      fail(failed(TransferError::HttpStatus,
                  asked_.from > 0 ? "HTTP 206 for another range than bytes=" + rangeText_
                                  : std::string("HTTP 206 for a range not asked for"),
                  ReasonCode::RangeRefused));
      return false;
    case ResumeAction::StartOver:
      if (const FileResult emptied = writer_.startOver(); emptied.error != FileError::Ok) {
        fail(failedFile(emptied));
        return false;
      }
      break;
    case ResumeAction::Append:
    case ResumeAction::Done:
      break;
  }
  answered_ = true;
  return begin();
}

bool FileAttempt::offersSplit(long status) {
  if (task_.download.isFtp || !writer_.maySplit()) return false;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  const SplitOffer offer{status, length, headers_.acceptsRanges,
                         !headers_.etag.empty() || !headers_.lastModified.empty()};
  if (!splittable(offer, task_.connectionCount, task_.splitThreshold)) return false;
  if (task_.lengthLimit >= 0 && length > task_.lengthLimit) return false;  // refused whole, as it would be
  split_ = SplitStart{length, headers_.etag, headers_.lastModified};
  return true;
}

// Called on the final answer (or the first data of a protocol without
// headers): the file gets its full length before kCodeBegun is sent.
bool FileAttempt::begin() {
  begun_ = true;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (plan_.action == ResumeAction::Done) {
    totalLength_ = plan_.offset;  // the answer's body is no part of the file
  } else {
    totalLength_ = length >= 0 ? plan_.offset + length : -1;
  }
  // Refused before the file is given its length: an announced 2 GB takes no disk.
  if (!withinLimit(totalLength_)) return false;
  if (const FileResult sized = writer_.begin(totalLength_, headers_.etag, headers_.lastModified);
      sized.error != FileError::Ok) {
    fail(failedFile(sized));
    return false;
  }
  begunPending_ = true;
  return true;
}

void FileAttempt::deliverBegun() {
  if (!begunPending_) return;
  begunPending_ = false;
  if (onBegun_) onBegun_(totalLength_);
}

bool FileAttempt::withinLimit(std::int64_t length) {
  if (task_.lengthLimit < 0 || length <= task_.lengthLimit) return true;
  TransferReport failure =
      failed(TransferError::TooLong,
             std::to_string(length) + " bytes, more than the limit of " + std::to_string(task_.lengthLimit),
             ReasonCode::TooLong);
  failure.codeNumber = task_.lengthLimit;
  failure.detail.clear();  // the words say the limit
  fail(std::move(failure));
  return false;
}

bool FileAttempt::header(std::string_view line) {
  // Also an FTP server's greeting, which comes before any request.
  watch_.received(Clock::now(), static_cast<std::int64_t>(line.size()));
  const std::optional<long> status = answerLines_.take(line, easy_.get(), headers_);
  return !status || takeAnswer(*status);
}

bool FileAttempt::data(const char* bytes, std::size_t size) {
  watch_.received(Clock::now(), static_cast<std::int64_t>(size));
  if (!begun_ && !begin()) return false;
  if (plan_.action == ResumeAction::Done) return true;
  // A body without a length, or longer than it said, is stopped at the limit too.
  if (!withinLimit(writer_.written() + static_cast<std::int64_t>(size))) return false;
  if (const FileResult written = writer_.write(bytes, size); written.error != FileError::Ok) {
    fail(failedFile(written));
    return false;
  }
  return true;
}

bool FileAttempt::transient(TransferError error) const { return transientFailure(error, result_, status_, refused_); }

TransferReport FileAttempt::completed(TransferReport out) const {
  out.bytes = writer_.written();
  if (out.error != TransferError::Ok) {
    out.transient = transient(out.error);
    out.retryAfter = headers_.retryAfter;
  }
  return out;
}

std::size_t FileAttempt::onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<FileAttempt*>(self)->header({data, size * count}) ? size * count : 0;
  } catch (...) {
    return 0;  // ends the transfer as a write error
  }
}

std::size_t FileAttempt::onData(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<FileAttempt*>(self)->data(data, size * count) ? size * count : 0;
  } catch (...) {
    return 0;
  }
}

// A connection is ready and the request is about to go out: from here on,
// silence and a trickle count against the receive time-out.
int FileAttempt::onPrerequest(void* self, char*, char*, int, int) noexcept {
  static_cast<FileAttempt*>(self)->watch_.start(Clock::now());
  return CURL_PREREQFUNC_OK;
}

}  // namespace sfx
