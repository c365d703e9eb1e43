#include "engine/resume_plan.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

#include "text/ascii.h"

namespace sfx {
namespace {

// A whole non-negative decimal number.
std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "*" (-1) or a number.
std::optional<std::int64_t> completeLength(std::string_view text) {
  if (text == "*") return std::int64_t{-1};
  return number(text);
}

}  // namespace

bool resumable(const PartialFile& part) {
  return part.bytes > 0 && (part.total < 0 || part.bytes < part.total) &&
         (!part.etag.empty() || !part.lastModified.empty());
}

bool holdsWhole(const std::optional<PartialFile>& kept, bool reopened) {
  return kept && reopened && kept->total >= 0 && kept->bytes == kept->total;
}

RangeAsk rangeToAsk(const std::optional<PartialFile>& kept, bool reopened) {
  if (!kept || !reopened || !resumable(*kept)) return {};
  return {kept->bytes, kept->etag.empty() ? kept->lastModified : kept->etag};
}

ResumePlan planResume(const std::optional<PartialFile>& kept, bool reopened, const FinalAnswer& answer) {
  const RangeAsk asked = rangeToAsk(kept, reopened);
  const std::optional<ContentRange> range = parseContentRange(answer.contentRange);
  switch (answer.status) {
    case 200:  // the whole: a new file, a changed one (If-Range), or a server without ranges
      return {ResumeAction::StartOver, 0};
    case 206: {
      // Only the range asked for, to the file's end, of a file as long as the
      // one the part was recorded of, may land in the part: any other would
      // put bytes at an offset that is not theirs.
      const bool asAsked =
          range && range->first == asked.from && (range->complete < 0 || range->last == range->complete - 1) &&
          (asked.from == 0 || kept->total < 0 || range->complete < 0 || range->complete == kept->total);
      if (!asAsked) return {ResumeAction::Refuse, 0};
      if (asked.from == 0) return {ResumeAction::StartOver, 0};
      return {ResumeAction::Append, asked.from};
    }
    case 416: {
      // Nothing after the kept bytes: the part is the whole file, when the
      // server's length is the part's and no other length was recorded.
      const bool whole = asked.from > 0 && range && range->first < 0 && range->complete == asked.from &&
                         (kept->total < 0 || kept->total == range->complete);
      if (whole) return {ResumeAction::Done, asked.from};
      return {ResumeAction::Fail, 0};
    }
    default:
      return {ResumeAction::Fail, 0};
  }
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes ";
  if (!startsWithNoCase(value, kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> complete = completeLength(value.substr(slash + 1));
  if (!complete) return std::nullopt;
  const std::string_view span = value.substr(0, slash);
  if (span == "*") {
    if (*complete < 0) return std::nullopt;
    return ContentRange{-1, -1, *complete};
  }
  const std::size_t dash = span.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> first = number(span.substr(0, dash));
  const std::optional<std::int64_t> last = number(span.substr(dash + 1));
  if (!first || !last || *first > *last || (*complete >= 0 && *last >= *complete)) return std::nullopt;
  return ContentRange{*first, *last, *complete};
}

std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value, std::time_t now) {
  if (const std::optional<std::int64_t> seconds = number(value)) return std::chrono::seconds(*seconds);
  // curl_getdate reads the three forms of an HTTP date and no clock.
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when < 0) return std::nullopt;
  return std::chrono::seconds(std::max<std::time_t>(when - now, 0));
}

std::string_view headerValue(std::string_view line) {
  line.remove_prefix(std::min(line.find(':') + 1, line.size()));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

void ResponseHeaders::take(std::string_view line, std::time_t now) {
  if (startsWithNoCase(line, "http/")) {
    *this = {};
  } else if (startsWithNoCase(line, "etag:")) {
    etag = headerValue(line);
  } else if (startsWithNoCase(line, "last-modified:")) {
    lastModified = headerValue(line);
  } else if (startsWithNoCase(line, "content-range:")) {
    contentRange = headerValue(line);
  } else if (startsWithNoCase(line, "accept-ranges:")) {
    acceptsRanges = startsWithNoCase(headerValue(line), "bytes");
  } else if (startsWithNoCase(line, "retry-after:")) {
    retryAfter = parseRetryAfter(headerValue(line), now);
  }
}

}  // namespace sfx
