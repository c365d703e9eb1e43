// How a task's transfer ended, as values: the error's kind for branching,
// what the user is told (a reason code, ports/failure_reason.h), its reason
// for people who report a fault (UTF-8, English), and what the retries and
// the reports need.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/part_file.h"
#include "ports/failure_reason.h"

namespace sfx {

// Why a transfer did not complete. The reason text says it for people.
enum class TransferError {
  Ok = 0,
  Stopped,         // stopped from outside
  BadText,         // a text of the task record is not valid GB18030
  Setup,           // libcurl refused its handles or an option
  Network,         // libcurl's error: refused, time-out, TLS, cut short, redirects
  HttpStatus,      // the final response brought no file: not 200 or 206, or a 206 for another range
  ReceiveTimeout,  // nothing, or under the receive watch's minimum, received in the task's receive time-out
  File,            // the file could not be made, written or named
  TooLong,         // the body is longer than the task's length limit
};

[[nodiscard]] const char* toString(TransferError error);

struct TransferReport {
  TransferError error = TransferError::Ok;
  std::string reason;  // UTF-8, empty when the transfer completed
  // What the user is told: the most specific code known where the failure
  // was met (None: the error's own), the number its words need, and the
  // library's or the system's own words (UTF-8) where they say more.
  ReasonCode code = ReasonCode::None;
  std::int64_t codeNumber = 0;
  std::string detail;
  std::int64_t bytes = 0;  // bytes in the file
  std::string savedPath;   // program text: the saved file, when completed
  // A failure that may pass if tried again: a time-out, a reset, a short
  // body, a 5xx, 408 or 429 answer, a 206 for another range.
  bool transient = false;
  std::optional<std::chrono::seconds> retryAfter;  // the server's wish, when it said one
};

// For people: what went wrong and the reason, e.g. "receive time-out:
// nothing received for 20000 ms"; empty when the transfer completed.
[[nodiscard]] std::string failureText(const TransferReport& report);

// Called on the transfer's thread, outside libcurl's callbacks, once the
// final response is good and the file is in place: the total length in
// bytes, -1 when not announced. Sent as kCodeBegun.
using BegunRoutine = std::function<void(std::int64_t totalLength)>;

// A report of `error` for `reason`, with nothing else known yet; the user
// is told `code` (None: the error's own) with `reason` as its detail.
[[nodiscard]] TransferReport failed(TransferError error, std::string reason, ReasonCode code = ReasonCode::None);
// The server's answer `status` brought no file.
[[nodiscard]] TransferReport failedHttp(long status);
// The part file failed.
[[nodiscard]] TransferReport failedFile(const FileResult& result);

// A reason's words for people as a program text. libcurl's and the
// system's words are ASCII, but a host or a path in them may not be:
// anything that does not convert is shown as "?".
[[nodiscard]] std::string reasonAsProgramText(const std::string& utf8);

// What the user is told of a failed transfer, its detail as a program
// text; none for a completed or stopped one.
[[nodiscard]] FailureReason failureReason(const TransferReport& report);

}  // namespace sfx
