// The resume rule without a server or a file: each case is the record's kept
// part, whether its file could be opened again at its length, and the
// server's final answer, with what becomes of the part. Then the header
// values the rule and the retries read, as tables of texts.
#include "engine/resume_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sfx {
namespace {

using namespace std::chrono_literals;
using Action = ResumeAction;

// 500 bytes kept of a 1000-byte file, with an ETag.
const PartialFile kHalf{".sfx-a1B2c3.part", "a.mp3", 500, 1000, "\"v1\"", ""};
// Returns a copy of `part` with its byte count, total and validators replaced, so each variant
// below keeps the part and file names of kHalf.
PartialFile with(PartialFile part, std::int64_t bytes, std::int64_t total, std::string etag, std::string lastModified) {
  part.bytes = bytes;
  part.total = total;
  part.etag = std::move(etag);
  part.lastModified = std::move(lastModified);
  return part;
}
// Each variant differs from kHalf in one respect; a total of -1 stands for a length the server
// never gave.
const PartialFile kNoValidator = with(kHalf, 500, 1000, "", "");
const PartialFile kDatedOnly = with(kHalf, 500, 1000, "", "Thu, 01 Jan 2015 00:00:00 GMT");
const PartialFile kLengthUnknown = with(kHalf, 500, -1, "\"v1\"", "");
const PartialFile kWhole = with(kHalf, 1000, 1000, "\"v1\"", "");
const PartialFile kEmpty = with(kHalf, 0, 1000, "\"v1\"", "");
constexpr bool kReopened = true;
constexpr bool kNotReopened = false;  // locked by another transfer, gone or cut

// Each case passes the kept part and the reopen flag to rangeToAsk, then the final status and
// Content-Range to planResume. For example, kHalf with a 206 for "bytes 500-999/1000" appends at
// byte 500, while "bytes 500-599/1000" is refused because it ends before the recorded total.
TEST(ResumePlan, TheKeptPartAndTheFinalAnswerDecideWhereTheBodyLands) {
  // `asked` is what rangeToAsk must choose; `action` and `offset` are planResume's verdict, where
  // offset is the byte at which the body is written (0 unless appending or done).
  struct Case {
    const char* name;
    std::optional<PartialFile> kept;
    bool reopened;
    long status;
    const char* contentRange;
    std::int64_t asked;  // the Range's first byte; 0: no Range
    Action action;
    std::int64_t offset;
  };
  // A part that was not reopened, has no validator, is already whole or is empty is never asked
  // for (asked 0). A 206 for its rest is then refused like any unasked-for range.
  const Case cases[] = {
      // Nothing to go on from: the whole file is asked for.
      {"nothing kept, 200", std::nullopt, kReopened, 200, "", 0, Action::StartOver, 0},
      {"nothing kept, 404", std::nullopt, kReopened, 404, "", 0, Action::Fail, 0},
      {"nothing kept, 500", std::nullopt, kReopened, 500, "", 0, Action::Fail, 0},
      {"nothing kept, 206 from the first byte to the end", std::nullopt, kReopened, 206, "bytes 0-999/1000", 0,
       Action::StartOver, 0},
      {"nothing kept, 206 for a middle range", std::nullopt, kReopened, 206, "bytes 500-999/1000", 0, Action::Refuse,
       0},
      {"nothing kept, 206 without Content-Range", std::nullopt, kReopened, 206, "", 0, Action::Refuse, 0},
      {"nothing kept, 416", std::nullopt, kReopened, 416, "bytes */0", 0, Action::Fail, 0},

      // The rest of a kept part is asked for: 206 for it appends, 200 starts over.
      {"kept, 206 for the rest", kHalf, kReopened, 206, "bytes 500-999/1000", 500, Action::Append, 500},
      {"kept, 206 for the rest, unit in capitals", kHalf, kReopened, 206, "BYTES 500-999/1000", 500, Action::Append,
       500},
      {"kept, 206 for the rest of a file of unknown length", kHalf, kReopened, 206, "bytes 500-999/*", 500,
       Action::Append, 500},
      {"kept by Last-Modified only, 206 for the rest", kDatedOnly, kReopened, 206, "bytes 500-999/1000", 500,
       Action::Append, 500},
      {"kept, 200: changed file or no ranges", kHalf, kReopened, 200, "", 500, Action::StartOver, 0},
      {"kept, 404", kHalf, kReopened, 404, "", 500, Action::Fail, 0},
      {"kept, 503", kHalf, kReopened, 503, "", 500, Action::Fail, 0},

      // A 206 for another range than asked: no byte may land in the part.
      {"kept, 206 from the first byte", kHalf, kReopened, 206, "bytes 0-999/1000", 500, Action::Refuse, 0},
      {"kept, 206 from a later byte", kHalf, kReopened, 206, "bytes 600-999/1000", 500, Action::Refuse, 0},
      {"kept, 206 that stops before the end", kHalf, kReopened, 206, "bytes 500-599/1000", 500, Action::Refuse, 0},
      {"kept, 206 without Content-Range", kHalf, kReopened, 206, "", 500, Action::Refuse, 0},
      {"kept, 206 with a garbled Content-Range", kHalf, kReopened, 206, "bytes 500-abc/1000", 500, Action::Refuse, 0},
      {"kept, 206 in another unit", kHalf, kReopened, 206, "items 500-999/1000", 500, Action::Refuse, 0},
      {"kept, 206 for the rest of a file of another length", kHalf, kReopened, 206, "bytes 500-1199/1200", 500,
       Action::Refuse, 0},
      {"kept, length unknown, 206 for the rest of a file of any length", kLengthUnknown, kReopened, 206,
       "bytes 500-1199/1200", 500, Action::Append, 500},

      // Nothing after the kept bytes: done when the part is the whole file.
      {"kept, length unknown, 416 says it is all", kLengthUnknown, kReopened, 416, "bytes */500", 500, Action::Done,
       500},
      {"kept, length unknown, 416 for a longer file", kLengthUnknown, kReopened, 416, "bytes */2000", 500, Action::Fail,
       0},
      {"kept, 416 contradicting the recorded length", kHalf, kReopened, 416, "bytes */500", 500, Action::Fail, 0},
      {"kept, 416 without Content-Range", kLengthUnknown, kReopened, 416, "", 500, Action::Fail, 0},

      // A part that could not be opened again is not asked for.
      {"not reopened, 200", kHalf, kNotReopened, 200, "", 0, Action::StartOver, 0},
      {"not reopened, 206 for the kept part's rest", kHalf, kNotReopened, 206, "bytes 500-999/1000", 0, Action::Refuse,
       0},
      {"not reopened, 416 says the part would be all", kLengthUnknown, kNotReopened, 416, "bytes */500", 0,
       Action::Fail, 0},

      // A part not worth resuming is not asked for either.
      {"kept without a validator, 200", kNoValidator, kReopened, 200, "", 0, Action::StartOver, 0},
      {"kept without a validator, 206 for its rest", kNoValidator, kReopened, 206, "bytes 500-999/1000", 0,
       Action::Refuse, 0},
      {"kept whole, 200", kWhole, kReopened, 200, "", 0, Action::StartOver, 0},
      {"kept empty, 200", kEmpty, kReopened, 200, "", 0, Action::StartOver, 0},
  };
  // Both calls get the same kept part and flag, so a case also checks that the plan agrees with
  // the range that was actually requested.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rangeToAsk(c.kept, c.reopened).from, c.asked);
    // The Content-Range text is parsed inside planResume, so a garbled or other-unit value reaches
    // the rule as it arrived.
    const ResumePlan plan = planResume(c.kept, c.reopened, {c.status, c.contentRange});
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.offset, c.offset);
  }
}

// If-Range carries the ETag whenever the part has one and falls back to Last-Modified only without
// it. The third case has both and expects "v2".
TEST(ResumePlan, TheRestIsAskedForAgainstTheStrongestValidator) {
  struct Case {
    const char* name;
    // Taken by value so cases can build their own part with with().
    PartialFile kept;
    std::string ifRange;
  };
  const Case cases[] = {
      {"ETag", kHalf, "\"v1\""},
      {"Last-Modified only", kDatedOnly, "Thu, 01 Jan 2015 00:00:00 GMT"},
      {"both: the ETag", with(kHalf, 500, 1000, "\"v2\"", "Thu, 01 Jan 2015 00:00:00 GMT"), "\"v2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rangeToAsk(c.kept, kReopened).ifRange, c.ifRange);
  }
}

TEST(ContentRange, ReadsBothFormsAndRefusesWhatContradictsItself) {
  struct Case {
    const char* value;
    std::optional<ContentRange> expected;
  };
  const Case cases[] = {
      {"bytes 0-99/100", ContentRange{0, 99, 100}},
      {"bytes 500-999/1000", ContentRange{500, 999, 1000}},
      {"bytes 500-999/*", ContentRange{500, 999, -1}},
      {"Bytes 1-1/2", ContentRange{1, 1, 2}},
      {"bytes */1000", ContentRange{-1, -1, 1000}},
      {"bytes 9000000000-9000000009/9000000010", ContentRange{9000000000, 9000000009, 9000000010}},
      {"", std::nullopt},
      {"bytes", std::nullopt},
      {"bytes 0-99", std::nullopt},
      {"bytes */*", std::nullopt},
      {"bytes 99-0/100", std::nullopt},
      {"bytes 0-100/100", std::nullopt},
      {"bytes -1-99/100", std::nullopt},
      {"bytes 0-99/ 100", std::nullopt},
      {"bytes 0x10-99/100", std::nullopt},
      {"items 0-99/100", std::nullopt},
      {"bytes 0-99/100/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<ContentRange> range = parseContentRange(c.value);
    // An assertion rather than an expectation, so `expected` is dereferenced below only when the
    // parse and the table agree.
    ASSERT_EQ(range.has_value(), c.expected.has_value());
    if (!range) continue;
    EXPECT_EQ(range->first, c.expected->first);
    EXPECT_EQ(range->last, c.expected->last);
    EXPECT_EQ(range->complete, c.expected->complete);
  }
}

// Retry-After is read either as whole seconds or as an HTTP date in any of its three forms, turned
// into a wait counted from kNow. A date before kNow gives zero rather than a negative wait; a
// negative number or a word gives nothing.
TEST(RetryAfter, ReadsSecondsAndDatesAsAWaitFromNow) {
  // Thu, 01 Jan 2015 00:00:00 GMT
  constexpr std::time_t kNow = 1420070400;
  struct Case {
    const char* value;
    std::optional<std::chrono::seconds> expected;
  };
  const Case cases[] = {
      {"0", 0s},
      {"5", 5s},
      {"3600", 3600s},
      {"Thu, 01 Jan 2015 00:00:30 GMT", 30s},
      {"Thursday, 01-Jan-15 00:01:00 GMT", 60s},
      {"Thu Jan  1 00:00:10 2015", 10s},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0s},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parseRetryAfter(c.value, kNow), c.expected);
  }
}

// Lines are fed one at a time, as they arrive on the wire. A status line clears everything kept so
// far, so only the final response's ETag, Last-Modified, Content-Range and Retry-After remain.
TEST(ResponseHeaders, KeepWhatTheFinalResponseSaysAboutItself) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ResponseHeaders expected;
  };
  const Case cases[] = {
      {"a 206 with its validators",
       {"HTTP/1.1 206 Partial Content\r\n", "ETag: \"v1\"\r\n", "Last-Modified: Thu, 01 Jan 2015 00:00:00 GMT\r\n",
        "Content-Range: bytes 500-999/1000\r\n", "\r\n"},
       {"\"v1\"", "Thu, 01 Jan 2015 00:00:00 GMT", "bytes 500-999/1000", std::nullopt}},
      {"names in any case, spaces around values",
       {"HTTP/1.1 200 OK\r\n", "etag:\t \"v2\" \r\n", "CONTENT-RANGE:bytes 0-1/2\r\n"},
       {"\"v2\"", "", "bytes 0-1/2", std::nullopt}},
      {"a 503 asking to wait", {"HTTP/1.1 503 Busy\r\n", "Retry-After: 7\r\n"}, {"", "", "", 7s}},
      {"a redirect's headers are forgotten at the next status line",
       {"HTTP/1.1 302 Found\r\n", "ETag: \"old\"\r\n", "Retry-After: 9\r\n", "Location: /b\r\n", "\r\n",
        "HTTP/1.1 200 OK\r\n", "Last-Modified: Thu, 01 Jan 2015 00:00:00 GMT\r\n"},
       {"", "Thu, 01 Jan 2015 00:00:00 GMT", "", std::nullopt}},
      {"other headers are no business of the rule",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 10\r\n", "X-ETag: \"no\"\r\n"},
       {"", "", "", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseHeaders headers;
    // A fresh ResponseHeaders per case, so nothing carries over between cases.
    for (const std::string& line : c.lines) headers.take(line, 0);
    EXPECT_EQ(headers.etag, c.expected.etag);
    EXPECT_EQ(headers.lastModified, c.expected.lastModified);
    EXPECT_EQ(headers.contentRange, c.expected.contentRange);
    EXPECT_EQ(headers.retryAfter, c.expected.retryAfter);
  }
}

}  // namespace
}  // namespace sfx
