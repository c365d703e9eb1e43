/*
 * Table test of bypassesProxy, which decides from a no_proxy list whether a host should go around
 * the proxy. The rows cover exact names, subdomains with and without a leading dot, letter case,
 * "*", comma lists with spaces, single addresses, CIDR networks and a bracketed IPv6 host.
 */
#include "text/no_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sfx {
namespace {

struct Case {
  std::string name;
  std::string host;
  std::string noProxy;
  bool bypasses;
};

TEST(NoProxyTest, Table) {
  // Names match on whole labels: "site.com" covers cdn.site.com but not mysite.com. A star counts
  // only as the whole list, so "*.com" matches nothing. A prefix length of 33 is past the 32 bits
  // of an IPv4 address, so that entry matches nothing.
  const std::vector<Case> cases = {
      {"empty list", "site.com", "", false},
      {"every host", "site.com", "*", true},
      {"the host itself", "site.com", "site.com", true},
      {"a subdomain", "cdn.site.com", "site.com", true},
      {"a leading dot", "cdn.site.com", ".site.com", true},
      {"the name with a leading dot", "site.com", ".site.com", true},
      {"only a suffix of the name", "mysite.com", "site.com", false},
      {"letter case", "CDN.Site.com", "site.COM", true},
      {"one of several, with spaces", "b.com", "a.com, b.com,c.com", true},
      {"a star inside is no wildcard", "site.com", "*.com", false},
      {"an address", "127.0.0.1", "localhost,127.0.0.1", true},
      {"a network", "10.1.2.3", "10.0.0.0/8", true},
      {"outside the network", "11.1.2.3", "10.0.0.0/8", false},
      {"a name is no address of a network", "ten.com", "10.0.0.0/8", false},
      {"a broken network", "10.1.2.3", "10.0.0.0/33", false},
      {"an IPv6 address in brackets", "[::1]", "::1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(bypassesProxy(c.host, c.noProxy), c.bypasses) << c.name;
}

}  // namespace
}  // namespace sfx
