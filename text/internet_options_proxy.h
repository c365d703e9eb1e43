// The proxy settings of Windows' Internet options as WinHTTP hands them over
// (platform/system_proxy_windows.cpp), read as libcurl takes them. Pure, so
// that the rules are tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace sfx {

// The proxy for a URL of `scheme` ("http", "https", any case) from the
// proxy list: one "host:port" for every scheme, or "http=h:p;https=h:p;
// socks=h:p" by scheme, where the SOCKS entry serves the schemes without
// their own (a SOCKS4 proxy, as the Internet options know it). Empty: none.
[[nodiscard]] std::string proxyOfInternetOptions(std::string_view list, std::string_view scheme);

// The bypass list ("<local>;*.corp.com;10.*") as a no_proxy list
// (text/no_proxy.h): "*.corp.com" becomes "corp.com", which covers its
// subdomains there too; "<local>" and the wildcards a no_proxy list has no
// form for are left out.
[[nodiscard]] std::string noProxyOfInternetOptions(std::string_view bypass);

}  // namespace sfx
