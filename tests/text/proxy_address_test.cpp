/*
 * Tests parseProxyAddress, which checks a typed proxy address for a ProxyScheme and returns either
 * a cleaned "host:port" or an error, and proxyUrlOf, which puts the matching scheme prefix in
 * front of that text. In every row whose error is not Ok, hostPort is expected to be empty.
 */
#include "text/proxy_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sfx {
namespace {

struct Case {
  std::string name;
  std::string typed;
  ProxyScheme scheme;
  ProxyAddressError error;
  std::string hostPort;  // when Ok
};

TEST(ProxyAddressTest, Table) {
  // Surrounding spaces and a trailing slash are dropped, a scheme prefix is matched without letter
  // case and must fit the chosen scheme, and leading zeros of the port go ("0080" gives "80"). The
  // port must be all digits from 1 to 65535. IPv6 needs brackets: "::1:1080" fails as BadHost, and
  // an unclosed bracket as NoHost. User info, a space or non-ASCII bytes in the host give BadHost.
  const std::vector<Case> cases = {
      {"host and port", "proxy.corp:3128", ProxyScheme::Http, ProxyAddressError::Ok, "proxy.corp:3128"},
      {"spaces and a slash around", "  10.0.0.1:8080/ ", ProxyScheme::Http, ProxyAddressError::Ok, "10.0.0.1:8080"},
      {"http scheme for an HTTP proxy", "http://p:80", ProxyScheme::Http, ProxyAddressError::Ok, "p:80"},
      {"socks5h scheme for a SOCKS5 proxy", "SOCKS5H://p:1080", ProxyScheme::Socks5, ProxyAddressError::Ok, "p:1080"},
      {"IPv6 in brackets", "[::1]:1080", ProxyScheme::Socks5, ProxyAddressError::Ok, "[::1]:1080"},
      {"leading zeros of the port dropped", "p:0080", ProxyScheme::Http, ProxyAddressError::Ok, "p:80"},
      {"empty", "   ", ProxyScheme::Http, ProxyAddressError::Empty, ""},
      {"socks scheme for an HTTP proxy", "socks5://p:1080", ProxyScheme::Http, ProxyAddressError::WrongScheme, ""},
      {"https scheme", "https://p:443", ProxyScheme::Http, ProxyAddressError::WrongScheme, ""},
      {"no port", "proxy.corp", ProxyScheme::Http, ProxyAddressError::BadPort, ""},
      {"port zero", "p:0", ProxyScheme::Http, ProxyAddressError::BadPort, ""},
      {"port past 65535", "p:65536", ProxyScheme::Http, ProxyAddressError::BadPort, ""},
      {"port with letters", "p:80a", ProxyScheme::Http, ProxyAddressError::BadPort, ""},
      {"no host", ":8080", ProxyScheme::Http, ProxyAddressError::NoHost, ""},
      {"unclosed bracket", "[::1:1080", ProxyScheme::Socks5, ProxyAddressError::NoHost, ""},
      {"IPv6 without brackets", "::1:1080", ProxyScheme::Socks5, ProxyAddressError::BadHost, ""},
      {"user in the address", "user:pw@p:8080", ProxyScheme::Http, ProxyAddressError::BadHost, ""},
      {"space inside", "pro xy:8080", ProxyScheme::Http, ProxyAddressError::BadHost, ""},
      {"Chinese host", "\xB4\xFA\xC0\xED:8080", ProxyScheme::Http, ProxyAddressError::BadHost, ""},
  };
  for (const Case& c : cases) {
    const ProxyAddress parsed = parseProxyAddress(c.typed, c.scheme);
    EXPECT_EQ(parsed.error, c.error) << c.name << ": " << toString(parsed.error);
    EXPECT_EQ(parsed.hostPort, c.hostPort) << c.name;
  }
}

TEST(ProxyAddressTest, UrlNamesTheSchemeLibcurlTakes) {
  // socks5h is the libcurl scheme under which the proxy, not the client, resolves host names.
  EXPECT_EQ(proxyUrlOf("p:3128", ProxyScheme::Http), "http://p:3128");
  EXPECT_EQ(proxyUrlOf("p:1080", ProxyScheme::Socks5), "socks5h://p:1080");
}

}  // namespace
}  // namespace sfx
