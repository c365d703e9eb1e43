#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/system_proxy.h"
#include "platform/wide_text_windows.h"
#include "text/internet_options_proxy.h"

namespace sfx {

// A proxy auto-configuration script is not run: only the fixed proxy of
// the Internet options is used.
SystemProxy systemProxyFor(std::string_view url) {
  SystemProxy out;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return out;
  const std::string list = utf8Of(config.lpszProxy);
  const std::string bypass = utf8Of(config.lpszProxyBypass);
  for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
    if (text != nullptr) GlobalFree(text);
  }
  const std::size_t colon = url.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? std::string_view{} : url.substr(0, colon);
  out.proxy = proxyOfInternetOptions(list, scheme);
  out.noProxy = noProxyOfInternetOptions(bypass);
  return out;
}

}  // namespace sfx
