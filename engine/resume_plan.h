// The resume rule, pure: what a transfer asks for when it goes on from a
// kept part file, and what it does with the server's final answer. Nothing
// here touches a file, a clock or libcurl's handles, so the rule is tested as
// a table of cases (tests/engine/resume_plan_test.cpp). Also the header
// values the rule and the retries read: Content-Range, Retry-After and the
// validators (ETag, Last-Modified).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "ports/download_record.h"

namespace sfx {

// A kept part worth asking the rest for: some bytes, not all, and a
// validator that tells whether the server's file is still the same one.
[[nodiscard]] bool resumable(const PartialFile& part);

// The request's Range: the first byte wanted (0: no Range, the whole file),
// and the validator sent as If-Range with it.
struct RangeAsk {
  std::int64_t from = 0;
  std::string ifRange;
};

// A kept part that already holds the whole file, at the length it was
// announced with, and is open again at it: nothing is asked of the server.
// Only bytes an earlier fetch left whole are kept so (engine/earlier_bytes.h);
// a part the transfer itself kept is never whole, or it would have been saved.
[[nodiscard]] bool holdsWhole(const std::optional<PartialFile>& kept, bool reopened);

// What to ask for: the rest of `kept` when it is worth resuming and its part
// file could be opened again at its length (`reopened`), else the whole.
[[nodiscard]] RangeAsk rangeToAsk(const std::optional<PartialFile>& kept, bool reopened);

// The final response (no redirect, no interim answer) as the rule reads it.
struct FinalAnswer {
  long status = 0;
  std::string_view contentRange;  // the Content-Range header's value; empty when none
};

enum class ResumeAction {
  Append,     // the body goes on after the kept part: its first byte lands at `offset`
  StartOver,  // the body is the whole file from its first byte: the part is emptied
  Done,       // the kept part already holds the whole file: the body is no part of it
  Refuse,     // a 206 for another range than asked: the part cannot be trusted, no byte may land in it
  Fail,       // the answer brings no file
};

struct ResumePlan {
  ResumeAction action = ResumeAction::Fail;
  std::int64_t offset = 0;  // where the body's first byte lands (Append), or the part's length (Done)
};

// The rule: given the kept part, whether its file could be opened again at
// its length, and the server's final answer, what becomes of the part.
[[nodiscard]] ResumePlan planResume(const std::optional<PartialFile>& kept, bool reopened, const FinalAnswer& answer);

// "bytes FIRST-LAST/COMPLETE" (206), or "bytes */COMPLETE" (416).
struct ContentRange {
  std::int64_t first = -1;     // -1 in the "*" form of a 416
  std::int64_t last = -1;      // -1 in the "*" form of a 416
  std::int64_t complete = -1;  // the whole file's length; -1 for "*"
};

// None when `value` is no Content-Range of bytes, or one that contradicts itself.
[[nodiscard]] std::optional<ContentRange> parseContentRange(std::string_view value);

// Retry-After in seconds or as an HTTP date, as a wait from `now` (a date in
// the past: no wait); none when it is neither.
[[nodiscard]] std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value, std::time_t now);

// The value of a header line "Name: value\r\n", without the spaces around it.
[[nodiscard]] std::string_view headerValue(std::string_view line);

// What a transfer's responses say about themselves, from their header lines
// as they arrive. Each response (a redirect's too) starts with its status
// line, which clears what the one before said, so after the final response's
// headers these are the final response's.
struct ResponseHeaders {
  std::string etag;
  std::string lastModified;
  std::string contentRange;
  std::optional<std::chrono::seconds> retryAfter;
  bool acceptsRanges = false;  // "Accept-Ranges: bytes"

  // One header line (or status line); `now` dates a Retry-After.
  void take(std::string_view line, std::time_t now);
};

}  // namespace sfx
