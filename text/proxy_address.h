// A proxy's address as a user types it for a site's profile: "host:port",
// "[::1]:1080", or with the scheme of its kind in front ("http://h:3128",
// "socks5://h:1080"). The port is required: proxies listen on no one port.
#pragma once

#include <string>
#include <string_view>

namespace sfx {

enum class ProxyScheme { Http = 0, Socks5 };

enum class ProxyAddressError {
  Ok = 0,
  Empty,
  WrongScheme,  // a scheme in front that is not the chosen kind's
  NoHost,
  BadHost,  // a character no host name holds
  BadPort,  // none, or not 1 to 65535
};

[[nodiscard]] const char* toString(ProxyAddressError error);

struct ProxyAddress {
  ProxyAddressError error = ProxyAddressError::Ok;
  std::string hostPort;  // "host:port" without the scheme, when Ok
};

[[nodiscard]] ProxyAddress parseProxyAddress(std::string_view text, ProxyScheme scheme);

// The URL libcurl takes for the proxy: "http://host:port", or
// "socks5h://host:port" (names are resolved by the proxy, which may be the
// only one that can reach them).
[[nodiscard]] std::string proxyUrlOf(std::string_view hostPort, ProxyScheme scheme);

}  // namespace sfx
