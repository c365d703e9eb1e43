#include "engine/file_attempt.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "engine/connection_pool.h"
#include "engine/curl_reason.h"
#include "engine/redirects.h"
#include "engine/trusted_roots_option.h"
#include "text/ascii.h"

namespace sfx {
namespace {

// libcurl's own bounds for its receive buffer.
constexpr long kMinReceiveBuffer = 1024;
constexpr long kMaxReceiveBuffer = CURL_MAX_READ_SIZE;
// The least receive buffer without a speed limit: on a fast link every
// receive and every write costs a system call, and the record's 20 KB
// blocks give a third less throughput than this.
constexpr long kFastReceiveBuffer = 128 * 1024;
// Some servers refuse requests that carry no User-Agent at all.
constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; sfx-harvester)";

// The receive buffer: without a speed limit the record's receive block or
// more. With one, libcurl reads a whole buffer and then pauses until the
// average allows the next, so a buffer bigger than a second's worth would
// leave gaps long enough to look like a dead server: the task's own limit,
// or the least share of the batch's total (with 同时下载 at its highest).
long receiveBuffer(const EngineTask& task, std::int64_t batchTotal) {
  std::int64_t slowest = task.speedLimit > 0 ? task.speedLimit : 0;
  if (batchTotal > 0) {
    const std::int64_t leastShare = batchTotal / kMaxConcurrentTransfers;
    slowest = slowest > 0 ? std::min(slowest, leastShare) : leastShare;
  }
  const long size = slowest > 0 ? static_cast<long>(std::min<std::int64_t>(task.receiveBlock, slowest))
                                : std::max<long>(task.receiveBlock, kFastReceiveBuffer);
  return std::clamp(size, kMinReceiveBuffer, kMaxReceiveBuffer);
}

}  // namespace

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
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, task_.download.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, kDownloadProtocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, kDownloadProtocols);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_NOSIGNAL, 1L);
  // A stop during a slow name lookup must not wait for libcurl's resolver
  // thread to finish it; the thread is left to end on its own.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_ERRORBUFFER, errorBuffer_);
  set(CURLOPT_SHARE, context_.pool->share());
  // HTTP/2 where the server offers it over TLS, HTTP/1.1 otherwise; a
  // transfer waits for a connection that may carry it rather than open one
  // more (engine/shared_multi.h).
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_PIPEWAIT, 1L);
  set(CURLOPT_USERAGENT, task_.userAgent.empty() ? kUserAgent : task_.userAgent.c_str());
  // The engine's one jar: the cookies of the sites' profiles and those set during the run.
  set(CURLOPT_COOKIEFILE, "");
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(task_.connectTimeout.count()));
  set(CURLOPT_BUFFERSIZE, receiveBuffer(task_, context_.pool->speedShare().total()));
  if (rc == CURLE_OK) rc = applySpeedLimit(context_.pool->speedShare().nextShare());
  if (rc == CURLE_OK) rc = applyProxy(easy, task_.proxy, task_.download.url);
  // A proxy's answer to CONNECT is no part of the file's headers.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Kept on every redirect, as a browser keeps the page the link was on
  // (CURLOPT_AUTOREFERER would put each hop's URL instead).
  if (!task_.referer.empty()) set(CURLOPT_REFERER, task_.referer.c_str());
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // A store given to the engine comes before the environment's, as the curl
  // tool's --cacert comes before its variables.
  if (!context_.caBundleFile.empty()) {
    set(CURLOPT_CAINFO, context_.caBundleFile.c_str());
  } else if (rc == CURLE_OK) {
    rc = useTrustedRoots(easy, context_.pool->roots());
  }
  if (task_.download.isFtp) {
    set(CURLOPT_USERNAME, task_.ftpUser.c_str());
    set(CURLOPT_PASSWORD, task_.ftpPassword.c_str());
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((task_.receiveTimeout.count() + 999) / 1000));
    // A cached FTP connection says QUIT when it is closed and waits for the
    // answer; closed here, that wait is bounded by this task's time-out.
    set(CURLOPT_FORBID_REUSE, 1L);
  }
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
  std::int64_t limit = task_.speedLimit > 0 ? task_.speedLimit : 0;
  if (share > 0) limit = limit > 0 ? std::min(limit, share) : share;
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
  switch (loop.end) {
    case LoopEnd::Stopped:
      return completed(failed(TransferError::Stopped, "a stop was requested"));
    case LoopEnd::ReceiveTimeout:
      return completed(timedOut(loop.verdict));
    case LoopEnd::Setup:
      return completed(failed(TransferError::Setup, loop.detail));
    case LoopEnd::Finished:
      break;
  }
  result_ = loop.result;
  if (failure_.error != TransferError::Ok) return completed(failure_);
  if (result_ != CURLE_OK) {
    long osError = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osError);
    return completed(failed(TransferError::Network,
                            errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(result_),
                            networkReason(result_, osError)));
  }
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

// Silence and a trickle are told apart, with the time-out they ran into.
TransferReport FileAttempt::timedOut(ReceiveVerdict verdict) const {
  TransferReport report = failed(TransferError::ReceiveTimeout, watch_.reason(verdict),
                                 verdict == ReceiveVerdict::TooSlow ? ReasonCode::TooSlow : ReasonCode::Silent);
  report.codeNumber = task_.receiveTimeout.count();
  report.detail.clear();  // the words say it all
  return report;
}

// The final response: false (with the failure set) when it brings no file.
bool FileAttempt::takeAnswer(long status) {
  status_ = status;
  plan_ = planResume(writer_.kept(), writer_.reopened(), {status, headers_.contentRange});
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
  const std::time_t now = std::time(nullptr);  // dates a Retry-After
  if (startsWithNoCase(line, "http/")) {
    inHttpResponse_ = true;
    locationSeen_ = false;
    headers_.take(line, now);
    return true;
  }
  if (!inHttpResponse_) return true;  // an FTP server's reply
  if (startsWithNoCase(line, "location:")) locationSeen_ = true;
  if (line != "\r\n" && line != "\n") {
    headers_.take(line, now);
    return true;
  }

  inHttpResponse_ = false;
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return true;  // interim: 100 Continue and the like
  if (status >= 300 && status < 400 && status != 304 && locationSeen_) return true;  // libcurl follows it
  return takeAnswer(status);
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

bool FileAttempt::transient(TransferError error) const {
  switch (error) {
    case TransferError::ReceiveTimeout:
      return true;
    case TransferError::Network:
      return result_ == CURLE_OPERATION_TIMEDOUT || result_ == CURLE_RECV_ERROR || result_ == CURLE_SEND_ERROR ||
             result_ == CURLE_PARTIAL_FILE || result_ == CURLE_GOT_NOTHING;
    case TransferError::HttpStatus:
      return refused_ || status_ >= 500 || status_ == 408 || status_ == 429;
    case TransferError::Ok:
    case TransferError::Stopped:
    case TransferError::BadText:
    case TransferError::Setup:
    case TransferError::File:
    case TransferError::TooLong:
      return false;
  }
  return false;
}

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
