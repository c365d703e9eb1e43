#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/system_proxy.h"
#include "text/internet_options_proxy.h"

namespace sfx {
namespace {

std::string utf8Of(const wchar_t* wide) {
  if (wide == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

}  // namespace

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
