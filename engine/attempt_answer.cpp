/*
 * Reads libcurl's header lines to find the status of the answer whose body follows, turns an early
 * loop end or a libcurl error into a failed report, and sorts failures into those worth retrying
 * and those not.
 */
#include "engine/attempt_answer.h"

#include <ctime>

#include "engine/curl_reason.h"
#include "text/ascii.h"

namespace sfx {

// State carries across calls: a status line opens an answer and clears the Location flag, lines
// before any status line are skipped, and the blank line closes the answer. For example, a 302
// with Location yields nothing and the next answer is read, while a 302 without Location, or a
// 304, is returned.
std::optional<long> AnswerLines::take(std::string_view line, CURL* easy, ResponseHeaders& headers) {
  const std::time_t now = std::time(nullptr);  // dates a Retry-After
  if (startsWithNoCase(line, "http/")) {
    inHttpResponse_ = true;
    locationSeen_ = false;
    headers.take(line, now);
    return std::nullopt;
  }
  if (!inHttpResponse_) return std::nullopt;  // an FTP server's reply
  if (startsWithNoCase(line, "location:")) locationSeen_ = true;
  if (line != "\r\n" && line != "\n") {
    headers.take(line, now);
    return std::nullopt;
  }
  inHttpResponse_ = false;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return std::nullopt;  // interim: 100 Continue and the like
  if (status >= 300 && status < 400 && status != 304 && locationSeen_) return std::nullopt;  // libcurl follows it
  return status;
}

std::optional<TransferReport> endedEarly(const LoopResult& loop, const ReceiveWatch& watch,
                                         std::chrono::milliseconds receiveTimeout) {
  switch (loop.end) {
    case LoopEnd::Stopped:
      return failed(TransferError::Stopped, "a stop was requested");
    case LoopEnd::ReceiveTimeout: {
      TransferReport report =
          failed(TransferError::ReceiveTimeout, watch.reason(loop.verdict),
                 loop.verdict == ReceiveVerdict::TooSlow ? ReasonCode::TooSlow : ReasonCode::Silent);
      // The report carries the time-out in milliseconds, for example 30000 for a 30 s limit.
      report.codeNumber = receiveTimeout.count();
      report.detail.clear();  // the words say it all
      return report;
    }
    case LoopEnd::Setup:
      return failed(TransferError::Setup, loop.detail);
    case LoopEnd::Finished:
      break;
  }
  return std::nullopt;
}

TransferReport networkFailure(CURL* easy, CURLcode result, const char* errorBuffer) {
  long osError = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
  // The error buffer's own words are preferred when it is filled, and the OS errno helps pick the
  // reason code.
  return failed(TransferError::Network, errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result),
                networkReason(result, osError));
}

bool transientFailure(TransferError error, CURLcode result, long status, bool refusedRange) {
  switch (error) {
    case TransferError::ReceiveTimeout:
      return true;
    case TransferError::Network:
      return result == CURLE_OPERATION_TIMEDOUT || result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR ||
             result == CURLE_PARTIAL_FILE || result == CURLE_GOT_NOTHING;
    case TransferError::HttpStatus:
      return refusedRange || status >= 500 || status == 408 || status == 429;
    case TransferError::Ok:
    case TransferError::Stopped:
    case TransferError::BadText:
    case TransferError::Setup:
    case TransferError::File:
    case TransferError::TooLong:
      return false;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

}  // namespace sfx
