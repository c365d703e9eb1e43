/*
 * Tests the reading of an Internet Options proxy setting. proxyOfInternetOptions picks the proxy
 * for a scheme from a list of "scheme=host:port" entries joined by semicolons, or from one bare
 * entry meant for every scheme. noProxyOfInternetOptions turns the bypass list into a
 * comma-separated no_proxy list, which bypassesProxy then judges.
 */
#include "text/internet_options_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/no_proxy.h"

namespace sfx {
namespace {

TEST(InternetOptionsProxyTest, TheProxyOfAScheme) {
  struct Case {
    std::string name;
    std::string list;
    std::string scheme;
    std::string proxy;
  };
  const std::vector<Case> cases = {
      {"none set", "", "http", ""},
      {"one for every scheme", "proxy.corp:8080", "https", "proxy.corp:8080"},
      {"by scheme", "http=h1:80;https=h2:443", "https", "h2:443"},
      {"the scheme's name in any case", "HTTP=h1:80", "http", "h1:80"},
      {"spaces between entries", "http=h1:80; https=h2:443", "https", "h2:443"},
      {"a scheme without its own takes none", "http=h1:80", "https", ""},
      {"SOCKS serves a scheme without its own", "http=h1:80;socks=s:1080", "https", "socks4://s:1080"},
      {"a scheme's own comes before SOCKS", "socks=s:1080;https=h2:443", "https", "h2:443"},
      {"a scheme's own comes before the one for all", "h0:3128;https=h2:443", "https", "h2:443"},
  };
  for (const Case& c : cases) EXPECT_EQ(proxyOfInternetOptions(c.list, c.scheme), c.proxy) << c.name;
}

// The bypass list, read as a no_proxy list, leaves out the hosts it names.
TEST(InternetOptionsProxyTest, TheBypassListAsANoProxyList) {
  struct Case {
    std::string name;
    std::string bypass;
    std::string noProxy;
    std::string host;
    bool bypassed;
  };
  const std::vector<Case> cases = {
      {"none", "", "", "site.com", false},
      {"a name", "intranet.corp", "intranet.corp", "intranet.corp", true},
      {"a wildcard domain", "*.corp.com", "corp.com", "files.corp.com", true},
      {"another domain", "*.corp.com", "corp.com", "site.com", false},
      {"<local> and partial wildcards are left out", "<local>;10.*;*.corp.com", "corp.com", "10.1.2.3", false},
      {"several, with spaces", "a.com; b.com", "a.com,b.com", "b.com", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string noProxy = noProxyOfInternetOptions(c.bypass);
    EXPECT_EQ(noProxy, c.noProxy);
    EXPECT_EQ(bypassesProxy(c.host, noProxy), c.bypassed);
  }
}

}  // namespace
}  // namespace sfx
