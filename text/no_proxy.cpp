/*
 * Decides whether a host bypasses the proxy. bypassesProxy walks the list entries, handling "*"
 * and bracketed IPv6 hosts itself, and hands each other entry to entryCovers. entryCovers compares
 * networks through ipv4Of for "/bits" entries, or compares name suffixes otherwise.
 */
#include "text/no_proxy.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "text/ascii.h"

namespace sfx {
namespace {

constexpr int kIpv4Bits = 32;

// Exactly four decimal parts of 0 to 255 and nothing after: "1.2.3" and "1.2.3.4.5" give nullopt.
std::optional<std::uint32_t> ipv4Of(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data() || value > 255) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    address = (address << 8) | value;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool entryCovers(std::string_view entry, std::string_view host) {
  if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    const std::optional<std::uint32_t> network = ipv4Of(entry.substr(0, slash));
    const std::optional<std::uint32_t> address = ipv4Of(host);
    int bits = 0;
    const std::string_view count = entry.substr(slash + 1);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), bits);
    if (!network || !address || error != std::errc{} || end != count.data() + count.size() || bits < 0 ||
        bits > kIpv4Bits) {
      return false;
    }
    // Shifting a 32-bit value by 32 is undefined, so /0 is taken apart as mask 0, which matches
    // every address; /8 gives 0xFF000000.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (kIpv4Bits - bits);
    return (*network & mask) == (*address & mask);
  }
  while (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (equalNoCase(entry, host)) return true;
  return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
         equalNoCase(host.substr(host.size() - entry.size()), entry);
}

}  // namespace

bool bypassesProxy(std::string_view host, std::string_view noProxy) {
  std::string_view rest = noProxy;
  while (!rest.empty()) {
    // Commas and spaces both separate, so ", " leaves an empty entry, which is skipped.
    const std::size_t end = rest.find_first_of(", ");
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // An IPv6 address is written in brackets in a URL's host, bare in a list.
    if (host.starts_with('[') && host.ends_with(']') && equalNoCase(entry, host.substr(1, host.size() - 2))) {
      return true;
    }
    if (entryCovers(entry, host)) return true;
  }
  return false;
}

}  // namespace sfx
