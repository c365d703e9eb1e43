// Cookies as the profile of a site keeps them: lines of the Netscape
// cookie file that browser extensions export as cookies.txt (domain,
// subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry, name, value,
// separated by tabs), which is also the form libcurl's cookie engine loads.
// A Cookie header a user pastes ("a=1; b=2") becomes such lines for one
// host. Cookies are credentials: nothing here ever puts a value in an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sfx {

enum class CookieError {
  Ok = 0,
  FieldCount,   // not 6 or 7 fields separated by tabs
  EmptyDomain,  // the first field is empty
  BadFlag,      // the second or fourth field is neither TRUE nor FALSE
  BadPath,      // the path does not begin with "/"
  BadExpiry,    // the expiry is not a whole number
  BadName,      // empty, or with a space, "=", ";" or a control character
  BadValue,     // a control character or ";" in the value
  NoCookie,     // the text holds no cookie at all
  TooLarge,     // longer than kMaxCookieTextBytes
};

[[nodiscard]] const char* toString(CookieError error);

// A cookies.txt of a browser holds a few hundred cookies; a file far past
// that is not one, and would only fill the record.
inline constexpr std::size_t kMaxCookieTextBytes = std::size_t{1} << 20;

struct CookieParse {
  CookieError error = CookieError::Ok;
  int line = 0;                    // 1-based line (or pair of a header) of the error
  std::vector<std::string> lines;  // the cookies, one Netscape line each, when Ok
};

// A cookies.txt: blank lines and "# " comments are skipped ("#HttpOnly_"
// before a domain is kept: it marks a cookie); CR LF line ends are read too.
[[nodiscard]] CookieParse parseCookieFile(std::string_view text);

// A pasted Cookie header ("Cookie: " in front or not) as session cookies of
// `host` and no other, on every path, over http and https.
[[nodiscard]] CookieParse parseCookieHeader(std::string_view header, std::string_view host);

// The lines joined into the text a profile keeps, and split again.
[[nodiscard]] std::string joinCookieLines(const std::vector<std::string>& lines);
[[nodiscard]] std::vector<std::string> cookieLinesOf(std::string_view kept);

// The same cookie with an expiry long past: loaded into a jar, it takes the
// cookie out.
[[nodiscard]] std::string expiredCookieLine(std::string_view line);

// The domains the lines name, each once, in the order first met: what the
// settings window may show of cookies.
[[nodiscard]] std::vector<std::string> cookieDomains(const std::vector<std::string>& lines);

}  // namespace sfx
