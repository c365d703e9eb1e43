// The proxy the system's settings name for a URL, for a site whose profile
// says to use them: on Linux the environment (http_proxy, https_proxy,
// ftp_proxy, all_proxy, no_proxy), on Windows the user's Internet options.
// One file per system.
#pragma once

#include <string>
#include <string_view>

namespace sfx {

struct SystemProxy {
  std::string proxy;    // as libcurl takes it ("http://host:port", "socks5://h:p", "host:port"); empty: direct
  std::string noProxy;  // hosts reached directly, as text/no_proxy.h reads them
};

// `url` is UTF-8; only its scheme matters.
[[nodiscard]] SystemProxy systemProxyFor(std::string_view url);

}  // namespace sfx
