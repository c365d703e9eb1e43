/*
 * Parses a typed proxy address. It trims the text, checks any scheme against the chosen kind,
 * splits host and port at the last colon, validates both, and rebuilds "host:port" with the port
 * as a number. proxyUrlOf then adds the scheme libcurl expects, and toString names each error
 * without repeating the input.
 */
#include "text/proxy_address.h"

#include <algorithm>
#include <charconv>

#include "text/ascii.h"

namespace sfx {
namespace {

constexpr int kMaxPort = 65535;

bool hostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

bool ipv6Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

const char* toString(ProxyAddressError error) {
  switch (error) {
    case ProxyAddressError::Ok:
      return "ok";
    case ProxyAddressError::Empty:
      return "empty";
    case ProxyAddressError::WrongScheme:
      return "the scheme is not the proxy's kind";
    case ProxyAddressError::NoHost:
      return "no host";
    case ProxyAddressError::BadHost:
      return "a character no host name holds";
    case ProxyAddressError::BadPort:
      return "no port from 1 to 65535";
  }
  return "unknown proxy address error";
}

ProxyAddress parseProxyAddress(std::string_view text, ProxyScheme scheme) {
  ProxyAddress out;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '/')) text.remove_suffix(1);
  if (text.empty()) {
    out.error = ProxyAddressError::Empty;
    return out;
  }
  if (const std::size_t separator = text.find("://"); separator != std::string_view::npos) {
    const std::string_view given = text.substr(0, separator);
    // Http accepts only "http"; Socks5 accepts "socks5" or "socks5h", in any case.
    const bool matches = scheme == ProxyScheme::Http ? equalNoCase(given, "http")
                                                     : equalNoCase(given, "socks5") || equalNoCase(given, "socks5h");
    if (!matches) {
      out.error = ProxyAddressError::WrongScheme;
      return out;
    }
    text.remove_prefix(separator + 3);
  }
  // Splitting at the last colon turns "[::1]:1080" into "[::1]" and "1080"; an unbracketed "::1"
  // leaves host ":" and fails as BadHost.
  const std::size_t colon = text.rfind(':');
  std::string_view host = colon == std::string_view::npos ? text : text.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  const bool bracketed = host.starts_with('[') && host.ends_with(']') && host.size() > 2;
  // An unclosed "[::1" and an empty "[]" both fail as NoHost.
  if (host.empty() || (host.starts_with('[') && !bracketed)) {
    out.error = ProxyAddressError::NoHost;
    return out;
  }
  const std::string_view inner = bracketed ? host.substr(1, host.size() - 2) : host;
  if (!std::all_of(inner.begin(), inner.end(), bracketed ? ipv6Character : hostCharacter)) {
    out.error = ProxyAddressError::BadHost;
    return out;
  }
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // "-1" parses but fails the range check; "080" passes and is written back as "80".
  if (port.empty() || error != std::errc{} || end != port.data() + port.size() || number < 1 || number > kMaxPort) {
    out.error = ProxyAddressError::BadPort;
    return out;
  }
  // The host is kept as typed, brackets and letter case included.
  out.hostPort = std::string(host) + ":" + std::to_string(number);
  return out;
}

std::string proxyUrlOf(std::string_view hostPort, ProxyScheme scheme) {
  return (scheme == ProxyScheme::Http ? "http://" : "socks5h://") + std::string(hostPort);
}

}  // namespace sfx
