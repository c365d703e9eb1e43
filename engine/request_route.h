// How a request reaches its server, as a site's profile says, for the page
// fetch and the file transfers alike: directly, through the system's proxy
// or through the proxy the profile names (with its user and password), and
// under which User-Agent.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "ports/site_profile.h"

namespace sfx {

struct ProxyRoute {
  enum class Kind {
    Direct = 0,  // no proxy, whatever the environment says
    System,      // the system's settings (platform/system_proxy.h), looked up for each request's URL
    Given,       // `url`
  };
  Kind kind = Kind::Direct;
  std::string url;  // UTF-8: "http://host:port" or "socks5h://host:port"
  std::string user, password;
};

// The route of a profile's proxy setting (program texts, converted here
// once). An address that is not valid GB18030 reaches nothing: direct.
[[nodiscard]] ProxyRoute proxyRouteOf(const ProxySetting& setting);

// What of a site's profile each of its requests carries (UTF-8).
struct RequestOptions {
  std::string userAgent;  // empty: the fetch's own
  ProxyRoute proxy;
};

[[nodiscard]] RequestOptions requestOptionsOf(const SiteProfile& profile);

// Sets the proxy options of `easy` for a request to `url` (UTF-8).
[[nodiscard]] CURLcode applyProxy(CURL* easy, const ProxyRoute& route, std::string_view url);

// True when a request to `url` goes to an HTTP proxy in the clear, which
// then needs the whole URL in its request line rather than the path.
[[nodiscard]] bool viaHttpProxy(const ProxyRoute& route, std::string_view url);

}  // namespace sfx
