/*
 * Tests reading cookies in the Netscape cookie-file form. parseCookieFile checks a whole file line
 * by line, and parseCookieHeader turns a Cookie request header into such lines for a host.
 * joinCookieLines, cookieLinesOf and cookieDomains then work on the kept lines. Both parsers
 * return a CookieParse holding an error, the number of the offending line or pair, and the lines
 * kept; in the rows where the error is not Ok, that list is empty.
 */
#include "text/netscape_cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sfx {
namespace {

// Seven tab-separated fields: domain, subdomain flag, path, secure flag, expiry, name and value.
const std::string kGood = ".site.com\tTRUE\t/\tFALSE\t1999999999\tsid\tabc123";

struct FileCase {
  std::string name;
  std::string text;
  CookieError error;
  int line;  // of the error; the number of cookies when Ok
};

TEST(NetscapeCookiesTest, FileTable) {
  const std::vector<FileCase> cases = {
      {"one cookie", kGood + "\n", CookieError::Ok, 1},
      {"header comment, blank lines and CR LF",
       "# Netscape HTTP Cookie File\r\n\r\n" + kGood + "\r\nsite.com\tFALSE\t/a\tTRUE\t0\tb\t\r\n", CookieError::Ok, 2},
      {"HttpOnly mark kept", "#HttpOnly_.site.com\tTRUE\t/\tTRUE\t0\tsid\tv\n", CookieError::Ok, 1},
      {"six fields: a cookie without a value", "site.com\tFALSE\t/\tFALSE\t0\tflag", CookieError::Ok, 1},
      {"no cookie at all", "# only a comment\n\n", CookieError::NoCookie, 0},
      {"empty file", "", CookieError::NoCookie, 0},
      {"spaces instead of tabs on line 3", "# c\n" + kGood + "\nsite.com TRUE / FALSE 0 a b\n", CookieError::FieldCount,
       3},
      {"eight fields", kGood + "\textra\n", CookieError::FieldCount, 1},
      {"lower-case flag", ".site.com\ttrue\t/\tFALSE\t0\tsid\tv", CookieError::BadFlag, 1},
      {"secure flag of another word", ".site.com\tTRUE\t/\tyes\t0\tsid\tv", CookieError::BadFlag, 1},
      {"relative path", ".site.com\tTRUE\tdir\tFALSE\t0\tsid\tv", CookieError::BadPath, 1},
      {"expiry in words", ".site.com\tTRUE\t/\tFALSE\tnever\tsid\tv", CookieError::BadExpiry, 1},
      {"fractional expiry", ".site.com\tTRUE\t/\tFALSE\t1.5\tsid\tv", CookieError::BadExpiry, 1},
      {"empty domain", "\tTRUE\t/\tFALSE\t0\tsid\tv", CookieError::EmptyDomain, 1},
      {"empty name", ".site.com\tTRUE\t/\tFALSE\t0\t\tv", CookieError::BadName, 1},
      {"control character in the value", ".site.com\tTRUE\t/\tFALSE\t0\tsid\ta\x01z", CookieError::BadValue, 1},
      {"binary junk", std::string("\x00\xFF\xFE\t\t", 5), CookieError::FieldCount, 1},
      {"too large", std::string(kMaxCookieTextBytes + 1, '#'), CookieError::TooLarge, 0},
  };
  for (const FileCase& c : cases) {
    const CookieParse parsed = parseCookieFile(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.name << ": " << toString(parsed.error);
    // For Ok rows the expected number is the count of cookies kept, so it is compared with the
    // size of lines rather than with line.
    if (c.error == CookieError::Ok) {
      EXPECT_EQ(static_cast<int>(parsed.lines.size()), c.line) << c.name;
    } else {
      EXPECT_EQ(parsed.line, c.line) << c.name;
      EXPECT_TRUE(parsed.lines.empty()) << c.name;
    }
  }
}

TEST(NetscapeCookiesTest, CookieFileLinesAreKeptAsWritten) {
  // The comment line and the CR LF endings are dropped, and the cookie line is kept byte for byte
  // as kGood.
  const CookieParse parsed = parseCookieFile("# c\r\n" + kGood + "\r\n");
  ASSERT_EQ(parsed.error, CookieError::Ok);
  EXPECT_EQ(parsed.lines, std::vector<std::string>{kGood});
}

struct HeaderCase {
  std::string name;
  std::string header;
  CookieError error;
  // The 1-based number of the failing pair, or 0 when there is none.
  int pair;
  std::vector<std::string> lines;
};

TEST(NetscapeCookiesTest, HeaderTable) {
  // Each pair becomes a line with the host as domain, subdomain flag FALSE, path "/", secure FALSE
  // and expiry 0. A leading "Cookie:", spaces around names and values, a trailing semicolon and CR
  // LF are dropped, and the value runs from the first '='. In "sid=abc; broken", the second pair
  // has no '=' and fails as BadName at pair 2, and the first pair's line is not kept either.
  const std::vector<HeaderCase> cases = {
      {"two pairs",
       "sid=abc; theme=dark",
       CookieError::Ok,
       0,
       {"site.com\tFALSE\t/\tFALSE\t0\tsid\tabc", "site.com\tFALSE\t/\tFALSE\t0\ttheme\tdark"}},
      {"header name, spaces and a trailing semicolon",
       "Cookie:  sid = abc ;\r\n",
       CookieError::Ok,
       0,
       {"site.com\tFALSE\t/\tFALSE\t0\tsid\tabc"}},
      {"value with = inside", "t=a=b", CookieError::Ok, 0, {"site.com\tFALSE\t/\tFALSE\t0\tt\ta=b"}},
      {"empty value", "flag=", CookieError::Ok, 0, {"site.com\tFALSE\t/\tFALSE\t0\tflag\t"}},
      {"pair without =", "sid=abc; broken", CookieError::BadName, 2, {}},
      {"tab in a value", "sid=a\tb", CookieError::BadValue, 1, {}},
      {"nothing", "  ", CookieError::NoCookie, 0, {}},
      {"only the header name", "Cookie:", CookieError::NoCookie, 0, {}},
  };
  for (const HeaderCase& c : cases) {
    const CookieParse parsed = parseCookieHeader(c.header, "site.com");
    EXPECT_EQ(parsed.error, c.error) << c.name << ": " << toString(parsed.error);
    EXPECT_EQ(parsed.line, c.pair) << c.name;
    EXPECT_EQ(parsed.lines, c.lines) << c.name;
  }
}

// With no host there is no domain to write into the lines, so the header fails as the file form
// does for an empty domain field.
TEST(NetscapeCookiesTest, HeaderNeedsAHost) { EXPECT_EQ(parseCookieHeader("a=1", "").error, CookieError::EmptyDomain); }

TEST(NetscapeCookiesTest, KeptTextRoundTripsAndNamesItsDomainsOnce) {
  const std::vector<std::string> lines = {kGood, "#HttpOnly_.site.com\tTRUE\t/\tTRUE\t0\tx\ty",
                                          "cdn.site.com\tFALSE\t/\tFALSE\t0\tz\t1"};
  // Joining the lines and splitting them again gives the same lines, and empty text gives none.
  // The "#HttpOnly_" mark is not part of a domain, so the second line adds no second ".site.com".
  EXPECT_EQ(cookieLinesOf(joinCookieLines(lines)), lines);
  EXPECT_TRUE(cookieLinesOf("").empty());
  EXPECT_EQ(cookieDomains(lines), (std::vector<std::string>{".site.com", "cdn.site.com"}));
}

}  // namespace
}  // namespace sfx
