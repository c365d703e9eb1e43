/*
 * Checks the two helpers that fill a download task from a row: profileHostOf, which picks the host
 * whose site profile applies, and setRequestFields, which copies a profile's referer, proxy route,
 * login, user agent and connection count into a TaskParam. The second test runs a table of cases
 * over one fresh TaskParam each, seeded with stale values, so every field must be written or
 * cleared rather than left as found.
 */
#include "queue/row_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sfx {
namespace {

TEST(RowRequestTest, AHarvestedRowGoesByItsListingPagesHostAHandRowByTheLinks) {
  EXPECT_EQ(profileHostOf("http://www.Site.com/list_2.html", "http://other.com/x"), "www.site.com");
  // With no listing page the link's host is used, without its port: "other.com:81" gives
  // "other.com".
  EXPECT_EQ(profileHostOf("", "http://other.com:81/x"), "other.com");
  EXPECT_EQ(profileHostOf("", ""), "");
}

// The expected TaskParam fields for one row; std::nullopt means the field must end up unset.
struct Case {
  std::string name;
  SiteProfile profile;
  std::string sourcePage;
  std::optional<std::string> referer;
  std::optional<std::string> proxyServer;
  bool systemProxy;
  std::string proxyUser;
};

// The System and None settings carry the address "ignored:1" so that a route built from it would
// show; System keeps its login ("su"), None must drop its own ("nu").
TEST(RowRequestTest, TheTaskCarriesTheRowsRefererAndTheProfilesRouteAndRanges) {
  const ProxySetting http{ProxyKind::Http, "127.0.0.1:3128", "u", "p"};
  const ProxySetting socks{ProxyKind::Socks5, "[::1]:1080", "", ""};
  const ProxySetting system{ProxyKind::System, "ignored:1", "su", "sp"};
  const ProxySetting noneWithLogin{ProxyKind::None, "ignored:1", "nu", "np"};
  const std::vector<Case> cases = {
      {"harvested row: its listing page",
       {.referer = "http://typed/"},
       "http://s/list_1.html",
       "http://s/list_1.html",
       std::nullopt,
       false,
       ""},
      {"hand row: the profile's Referer", {.referer = "http://typed/"}, "", "http://typed/", std::nullopt, false, ""},
      {"hand row without one: none", {}, "", std::nullopt, std::nullopt, false, ""},
      {"HTTP proxy with its login", {.proxy = http}, "", std::nullopt, "http://127.0.0.1:3128", false, "u"},
      {"SOCKS5 proxy resolving names", {.proxy = socks}, "", std::nullopt, "socks5h://[::1]:1080", false, ""},
      {"the system's proxy", {.proxy = system}, "", std::nullopt, std::nullopt, true, "su"},
      {"no proxy sends no login", {.proxy = noneWithLogin}, "", std::nullopt, std::nullopt, false, ""},
  };
  int ranges = 0;
  for (const Case& c : cases) {
    TaskParam param;
    // What an earlier row left in the reused record never carries over.
    param.refererValue = "http://earlier/";
    param.proxyServer = "http://earlier:1";
    param.proxyUser = "earlier";
    SiteProfile profile = c.profile;
    profile.userAgent = "UA of " + c.name;
    // Counts of 1 to 7, one per case, so a count left from an earlier case or never copied is
    // caught.
    profile.connectionsPerFile = ++ranges;  // each case its own
    setRequestFields(param, profile, c.sourcePage);
    EXPECT_EQ(param.connectionCount, profile.connectionsPerFile) << c.name;
    EXPECT_EQ(param.refererValue, c.referer) << c.name;
    EXPECT_EQ(param.proxyServer, c.proxyServer) << c.name;
    EXPECT_EQ(param.systemProxy, c.systemProxy) << c.name;
    EXPECT_EQ(param.proxyUser, c.proxyUser) << c.name;
    EXPECT_EQ(param.userAgent, "UA of " + c.name);
  }
}

}  // namespace
}  // namespace sfx
