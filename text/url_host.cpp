/*
 * Takes the host out of a link: leading blanks and a scheme or "//" go, the text is cut before any
 * path, query, fragment, backslash or blank, then the user part up to the last "@" and any port
 * are dropped and ASCII letters lowered. A bracketed address keeps its brackets and the colons
 * inside them.
 */
#include "text/url_host.h"

#include <algorithm>

#include "text/ascii.h"

namespace sfx {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "mailto:x" and "javascript:..." name a scheme, not a host; "site.com:81"
// names a host and its port.
bool startsWithOtherScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  // A "/", "?" or "#" before the colon puts the colon past the host, as in "a/b:c".
  if (colon == std::string_view::npos || text.find_first_of("/?#") < colon) return false;
  const std::string_view port = text.substr(colon + 1, text.find_first_of("/?#", colon) - colon - 1);
  // An empty port counts as all digits, so "host:" and "host:/a" still name a host.
  return !std::all_of(port.begin(), port.end(), isDigit);
}

}  // namespace

std::string hostOfUrl(std::string_view url) {
  std::string_view rest = url;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
  } else if (startsWithOtherScheme(rest)) {
    return {};
  }
  rest = rest.substr(0, rest.find_first_of("/?#\\ \t"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    rest = rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1);
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  std::string host(rest);
  std::transform(host.begin(), host.end(), host.begin(), foldAsciiCase);
  return host;
}

}  // namespace sfx
