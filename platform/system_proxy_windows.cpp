#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "platform/system_proxy.h"
#include "text/ascii.h"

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

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The Internet options' proxy list is one "host:port" for every scheme or
// "http=h:p;https=h:p;socks=h:p" by scheme.
std::string proxyOfList(const std::string& list, std::string_view scheme) {
  std::string any;
  for (const std::string& entry : splitList(list)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (any.empty()) any = entry;
      continue;
    }
    const std::string name = entry.substr(0, equals);
    if (equalNoCase(name, scheme)) return entry.substr(equals + 1);
    if (equalNoCase(name, "socks") && any.empty()) any = "socks4://" + entry.substr(equals + 1);
  }
  return any;
}

// "<local>;*.corp.com;10.*" as libcurl's "corp.com,..." (a name matches
// its subdomains there too); the wildcards libcurl has no form for, and
// "<local>", are left out.
std::string noProxyOfBypass(const std::string& bypass) {
  std::string out;
  for (std::string entry : splitList(bypass)) {
    if (entry == "<local>") continue;
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 2);
    if (entry.find('*') != std::string::npos) continue;
    if (!out.empty()) out += ',';
    out += entry;
  }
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
  out.proxy = proxyOfList(list, scheme);
  out.noProxy = noProxyOfBypass(bypass);
  return out;
}

}  // namespace sfx
