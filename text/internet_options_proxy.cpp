/*
 * Reads the proxy strings of Windows' Internet options. entriesOf splits them,
 * proxyOfInternetOptions picks an entry for a scheme, and noProxyOfInternetOptions rewrites the
 * bypass list as comma-separated no_proxy text.
 */
#include "text/internet_options_proxy.h"

#include <vector>

#include "text/ascii.h"

namespace sfx {
namespace {

// The Internet options separate entries by semicolons, and users add spaces.
std::vector<std::string_view> entriesOf(std::string_view text) {
  std::vector<std::string_view> entries;
  while (!text.empty()) {
    // Runs of separators give empty pieces, which are skipped: "a; b" gives "a" and "b".
    const std::size_t end = text.find_first_of("; \t\r\n");
    if (end != 0) entries.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return entries;
}

}  // namespace

std::string proxyOfInternetOptions(std::string_view list, std::string_view scheme) {
  std::string any;
  for (const std::string_view entry : entriesOf(list)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (any.empty()) any = entry;
      continue;
    }
    const std::string_view name = entry.substr(0, equals);
    if (equalNoCase(name, scheme)) return std::string(entry.substr(equals + 1));
    if (equalNoCase(name, "socks") && any.empty()) any = "socks4://" + std::string(entry.substr(equals + 1));
  }
  return any;
}

std::string noProxyOfInternetOptions(std::string_view bypass) {
  std::string out;
  for (std::string_view entry : entriesOf(bypass)) {
    if (entry == "<local>") continue;
    if (entry.starts_with("*.")) entry.remove_prefix(2);
    // Once "*." is dropped, any star still left (as in "10.*") has no no_proxy form, so the entry
    // is skipped.
    if (entry.empty() || entry.find('*') != std::string_view::npos) continue;
    if (!out.empty()) out += ',';
    out += entry;
  }
  return out;
}

}  // namespace sfx
