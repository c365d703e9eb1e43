/*
 * Checks cookie text and turns it into Netscape lines. Both parsers check the size, split the
 * text, validate each part, and return a CookieParse that holds either the lines or an error with
 * the number of the line or pair at fault. failure builds the error case, which has no lines.
 * joinCookieLines and cookieLinesOf convert between the list and its newline-joined text, while
 * expiredCookieLine and cookieDomains work on lines that are already stored.
 */
#include "text/netscape_cookies.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "text/ascii.h"

namespace sfx {
namespace {

// libcurl reads a line whose domain starts with this as an HttpOnly cookie.
constexpr std::string_view kHttpOnlyMark = "#HttpOnly_";
// Matched without letter case, so "COOKIE:" is removed too; spaces after the colon are trimmed
// later, per pair.
constexpr std::string_view kHeaderName = "cookie:";

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Empty parts are kept: "x\n" gives "x" and "", and empty text gives one empty part; callers skip
// or reject these.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool validName(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return isControl(c) || c == ' ' || c == '=' || c == ';' || c == ',';
  });
}

bool validValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return isControl(c) || c == ';'; });
}

// Six fields are accepted as a cookie with no value field. The checks run in field order, so the
// first bad field decides the error reported.
CookieError checkLine(std::string_view line) {
  const std::vector<std::string_view> fields = split(line, '\t');
  if (fields.size() != 6 && fields.size() != 7) return CookieError::FieldCount;
  std::string_view domain = fields[0];
  if (domain.starts_with(kHttpOnlyMark)) domain.remove_prefix(kHttpOnlyMark.size());
  if (domain.empty()) return CookieError::EmptyDomain;
  // The flags compare case-sensitively: "true" is a BadFlag.
  for (const std::string_view flag : {fields[1], fields[3]}) {
    if (flag != "TRUE" && flag != "FALSE") return CookieError::BadFlag;
  }
  if (!fields[2].starts_with('/')) return CookieError::BadPath;
  std::int64_t expiry = 0;
  const std::string_view number = fields[4];
  // from_chars takes a leading "-" ("-1" passes) but rejects "+5", "12a" and values past int64,
  // which all give BadExpiry.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), expiry);
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return CookieError::BadExpiry;
  if (!validName(fields[5])) return CookieError::BadName;
  if (fields.size() == 7 && !validValue(fields[6])) return CookieError::BadValue;
  return CookieError::Ok;
}

CookieParse failure(CookieError error, int line) {
  CookieParse out;
  out.error = error;
  out.line = line;
  return out;
}

}  // namespace

const char* toString(CookieError error) {
  switch (error) {
    case CookieError::Ok:
      return "ok";
    case CookieError::FieldCount:
      return "not 7 fields separated by tabs";
    case CookieError::EmptyDomain:
      return "no domain";
    case CookieError::BadFlag:
      return "a flag is neither TRUE nor FALSE";
    case CookieError::BadPath:
      return "the path does not begin with /";
    case CookieError::BadExpiry:
      return "the expiry is not a whole number";
    case CookieError::BadName:
      return "a bad cookie name";
    case CookieError::BadValue:
      return "a control character or ; in the value";
    case CookieError::NoCookie:
      return "no cookie";
    case CookieError::TooLarge:
      return "too large";
  }
  return "unknown cookie error";
}

CookieParse parseCookieFile(std::string_view text) {
  if (text.size() > kMaxCookieTextBytes) return failure(CookieError::TooLarge, 0);
  CookieParse out;
  int number = 0;
  for (std::string_view line : split(text, '\n')) {
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (trimmed(line).empty()) continue;
    // Lines marked "#HttpOnly_" go on to checkLine; every other line starting with "#" is skipped
    // as a comment.
    if (line.starts_with('#') && !line.starts_with(kHttpOnlyMark)) continue;
    if (const CookieError error = checkLine(line); error != CookieError::Ok) return failure(error, number);
    // The line is stored as written, after its CR is dropped, and is not trimmed.
    out.lines.emplace_back(line);
  }
  if (out.lines.empty()) return failure(CookieError::NoCookie, 0);
  return out;
}

CookieParse parseCookieHeader(std::string_view header, std::string_view host) {
  if (header.size() > kMaxCookieTextBytes) return failure(CookieError::TooLarge, 0);
  // Trimming comes first, then CR and LF: "a=1 \r\n" keeps a trailing space, which the per-pair
  // trim removes.
  header = trimmed(header);
  while (!header.empty() && (header.back() == '\r' || header.back() == '\n')) header.remove_suffix(1);
  if (startsWithNoCase(header, kHeaderName)) header.remove_prefix(kHeaderName.size());
  // The host is checked after the header, so an empty host or one with a control character fails
  // as EmptyDomain at 0 even when the pairs are good.
  if (host.empty() || std::any_of(host.begin(), host.end(), isControl)) return failure(CookieError::EmptyDomain, 0);
  CookieParse out;
  int number = 0;
  // Empty pairs still count, so in "a=1;;b" the bad "b" is reported as pair 3.
  for (const std::string_view part : split(header, ';')) {
    ++number;
    const std::string_view pair = trimmed(part);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    // A pair without "=" such as "a" is a BadName; "a=" is a cookie with an empty value.
    if (equals == std::string_view::npos) return failure(CookieError::BadName, number);
    const std::string_view name = trimmed(pair.substr(0, equals));
    const std::string_view value = trimmed(pair.substr(equals + 1));
    if (!validName(name)) return failure(CookieError::BadName, number);
    if (!validValue(value)) return failure(CookieError::BadValue, number);
    // Host-only (no subdomains), any path, not only over TLS, ends with the run.
    out.lines.push_back(std::string(host) + "\tFALSE\t/\tFALSE\t0\t" + std::string(name) + "\t" + std::string(value));
  }
  if (out.lines.empty()) return failure(CookieError::NoCookie, 0);
  return out;
}

std::string joinCookieLines(const std::vector<std::string>& lines) {
  std::string kept;
  for (const std::string& line : lines) {
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  return kept;
}

// Empty text gives no lines rather than one empty line, so an empty list survives joinCookieLines
// and back.
std::vector<std::string> cookieLinesOf(std::string_view kept) {
  std::vector<std::string> lines;
  if (kept.empty()) return lines;
  for (const std::string_view line : split(kept, '\n')) lines.emplace_back(line);
  return lines;
}

std::string expiredCookieLine(std::string_view line) {
  std::vector<std::string_view> fields = split(line, '\t');
  // A line with fewer than five fields has no expiry field and is returned unchanged.
  if (fields.size() < 5) return std::string(line);
  fields[4] = "1";  // a second after the epoch
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '\t';
    out += fields[i];
  }
  return out;
}

// The HttpOnly mark is removed first, so "#HttpOnly_a.com" and "a.com" count as one domain; a
// linear search keeps the order in which each domain was first met.
std::vector<std::string> cookieDomains(const std::vector<std::string>& lines) {
  std::vector<std::string> domains;
  for (const std::string& line : lines) {
    std::string_view domain = std::string_view(line).substr(0, line.find('\t'));
    if (domain.starts_with(kHttpOnlyMark)) domain.remove_prefix(kHttpOnlyMark.size());
    if (std::find(domains.begin(), domains.end(), domain) == domains.end()) domains.emplace_back(domain);
  }
  return domains;
}

}  // namespace sfx
