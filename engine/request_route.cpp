#include "engine/request_route.h"

#include "platform/encoding.h"
#include "platform/system_proxy.h"
#include "text/ascii.h"
#include "text/no_proxy.h"
#include "text/proxy_address.h"
#include "text/url_host.h"

namespace sfx {
namespace {

std::string utf8OrEmpty(std::string_view text) {
  ConvertResult converted = gb18030ToUtf8(text);
  return converted.error == ConvertError::Ok ? std::move(converted.text) : std::string();
}

// The proxy a request to `url` goes through; the system's exceptions are
// applied here, so that libcurl never decides otherwise.
struct Chosen {
  std::string proxy;  // empty: none
};

Chosen chosenFor(const ProxyRoute& route, std::string_view url) {
  switch (route.kind) {
    case ProxyRoute::Kind::Direct:
      return {};
    case ProxyRoute::Kind::System: {
      SystemProxy system = systemProxyFor(url);
      if (bypassesProxy(hostOfUrl(url), system.noProxy)) return {};
      return {std::move(system.proxy)};
    }
    case ProxyRoute::Kind::Given:
      return {route.url};
  }
  return {};
}

}  // namespace

ProxyRoute proxyRouteOf(const ProxySetting& setting) {
  ProxyRoute route;
  switch (setting.kind) {
    case ProxyKind::None:
      return route;
    case ProxyKind::System:
      route.kind = ProxyRoute::Kind::System;
      break;
    case ProxyKind::Http:
    case ProxyKind::Socks5: {
      const std::string address = utf8OrEmpty(setting.address);
      if (address.empty()) return route;
      route.kind = ProxyRoute::Kind::Given;
      route.url = proxyUrlOf(address, setting.kind == ProxyKind::Http ? ProxyScheme::Http : ProxyScheme::Socks5);
      break;
    }
  }
  route.user = utf8OrEmpty(setting.user);
  route.password = utf8OrEmpty(setting.password);
  return route;
}

RequestOptions requestOptionsOf(const SiteProfile& profile) {
  return {utf8OrEmpty(profile.userAgent), proxyRouteOf(profile.proxy)};
}

CURLcode applyProxy(CURL* easy, const ProxyRoute& route, std::string_view url) {
  const Chosen chosen = chosenFor(route, url);
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, const char* value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  // The proxy, or none for every host: libcurl reads no variable of the
  // environment itself, and the route alone decides.
  set(CURLOPT_PROXY, chosen.proxy.c_str());
  set(CURLOPT_NOPROXY, chosen.proxy.empty() ? "*" : "");
  if (!chosen.proxy.empty() && !route.user.empty()) {
    set(CURLOPT_PROXYUSERNAME, route.user.c_str());
    set(CURLOPT_PROXYPASSWORD, route.password.c_str());
  }
  return rc;
}

bool viaHttpProxy(const ProxyRoute& route, std::string_view url) {
  if (!startsWithNoCase(url, "http:")) return false;  // https goes through a tunnel, its request line unchanged
  const std::string proxy = chosenFor(route, url).proxy;
  return !proxy.empty() && !startsWithNoCase(proxy, "socks");
}

}  // namespace sfx
