// What a file's attempt and a range's attempt read alike from libcurl: where
// an answer's headers end, and what a failure is and whether it is worth
// another try.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "engine/receive_watch.h"
#include "engine/resume_plan.h"
#include "engine/transfer_loop.h"
#include "engine/transfer_report.h"

namespace sfx {

// Follows the header lines of a transfer's answers: an FTP server's replies,
// interim answers (100 Continue) and redirects libcurl follows are passed
// over; the lines of an HTTP answer go to `headers`.
class AnswerLines {
 public:
  // The status of the answer whose headers `line` ends, once it is the one
  // whose body comes; nothing for any other line.
  [[nodiscard]] std::optional<long> take(std::string_view line, CURL* easy, ResponseHeaders& headers);

 private:
  bool inHttpResponse_ = false;
  bool locationSeen_ = false;
};

// How an attempt ends when its loop ended before the transfer did: a stop,
// a time-out (silence and a trickle told apart) or libcurl's refusal;
// nothing when the transfer finished, and its answer is to be read.
[[nodiscard]] std::optional<TransferReport> endedEarly(const LoopResult& loop, const ReceiveWatch& watch,
                                                       std::chrono::milliseconds receiveTimeout);

// libcurl's failure `result` of `easy`, in its own words or the error buffer's.
[[nodiscard]] TransferReport networkFailure(CURL* easy, CURLcode result, const char* errorBuffer);

// Whether a failure may pass with another try: a time-out, a connection cut
// or reset, a server's passing trouble (5xx, 408, 429), an answer refused as
// another range than asked.
[[nodiscard]] bool transientFailure(TransferError error, CURLcode result, long status, bool refusedRange);

}  // namespace sfx
