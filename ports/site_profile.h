// How the program reaches one site: its request profile, keyed by the host
// of the listing link (text/url_host.h), edited in the 设置 window and kept
// in the record. A host without a profile is reached as the program always
// did: no proxy, no cookie of the user's, each fetch's own User-Agent, the
// pace of 同时下载 alone and no speed limit.
//
// Every text is a program text (GB18030). The cookies and the proxy's
// password are credentials: they are kept in the record, which only its
// owner may read, and are never shown, put in a message or logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/concurrency.h"

namespace sfx {

// The record keeps these numbers: never renumber them.
enum class ProxyKind : std::uint8_t {
  None = 0,    // direct, whatever the environment says
  System = 1,  // the system's settings (http_proxy and the like on Linux, the Internet options on Windows)
  Http = 2,    // the typed address, an HTTP proxy
  Socks5 = 3,  // the typed address, a SOCKS5 proxy that also resolves names
};

struct ProxySetting {
  ProxyKind kind = ProxyKind::None;
  std::string address;  // "host:port" for Http and Socks5 (text/proxy_address.h)
  std::string user;     // empty: the proxy asks for no password
  std::string password;
  friend bool operator==(const ProxySetting&, const ProxySetting&) = default;
};

// A polite pace for one host, files and pages together.
struct SitePace {
  int maxAtOnce = 0;  // transfers to the host at once, within 同时下载; 0: as many as 同时下载
  int pauseMs = 0;    // the least time between two requests' starts (a little more, at random); 0: none
  friend bool operator==(const SitePace&, const SitePace&) = default;
};

// A pause longer than a minute between requests would make a batch of a
// few hundred files take a day; a site that wants that is not one to batch.
inline constexpr int kMaxPauseMs = 60000;

// The total speed limit of a batch, in KB/s (1 KB = 1024 bytes). Below the
// least, 同时下载's 16 transfers would each get too little for the receive
// time-out's minimum to tell them from a dead server; past the most, no link
// is that fast.
inline constexpr std::int32_t kMinSpeedLimitKBps = 4;
inline constexpr std::int32_t kMaxSpeedLimitKBps = 1024 * 1024;
inline constexpr std::int64_t kBytesPerKB = 1024;

// Byte ranges fetched at once for one large file (TaskParam::connectionCount):
// four is what download managers use by default (aria2c's -s advice, browsers'
// parallel downloads) and fills a link whose server caps each connection;
// each range is a connection of 同时下载 (over HTTP/2, a stream), so a split
// file never takes a host past it. 1: no splitting.
inline constexpr int kDefaultConnectionsPerFile = 4;
inline constexpr int kMinConnectionsPerFile = 1;
inline constexpr int kMaxConnectionsPerFile = kMaxConcurrentTransfers;

// Each member has an initialiser, so a profile may be written naming only
// some of them without a missing-initialiser warning.
struct SiteProfile {
  std::string host{};       // the key, as hostOfUrl gives it
  std::string userAgent{};  // empty: each fetch's own default
  // Sent by the rows added by hand; a harvested row sends its listing page.
  // Empty: none.
  std::string referer{};
  std::string cookies{};  // Netscape cookie lines, one per line (text/netscape_cookies.h)
  ProxySetting proxy{};
  SitePace pace{};
  std::int32_t speedLimitKBps = 0;                      // the batch's total, 0 = none
  int connectionsPerFile = kDefaultConnectionsPerFile;  // ranges at once for a large file
  friend bool operator==(const SiteProfile&, const SiteProfile&) = default;
};

// The profiles kept between runs. Safe to call from any thread: the page
// fetch asks for a page's profile on its own thread.
class ProfileRecord {
 public:
  virtual ~ProfileRecord() = default;
  // The profile of `host`; none when the host has none.
  [[nodiscard]] virtual std::optional<SiteProfile> profile(std::string_view host) = 0;
  [[nodiscard]] virtual std::vector<SiteProfile> profiles() = 0;
  // Replaces the profile of its host.
  virtual void keepProfile(const SiteProfile& profile) = 0;
};

// The batch's total speed limit a profile asks for, in bytes per second; 0: none.
[[nodiscard]] inline std::int64_t totalSpeedLimitOf(const SiteProfile& profile) {
  return std::int64_t{profile.speedLimitKBps} * kBytesPerKB;
}

// The profile that applies to `host`: its own, or the default one.
[[nodiscard]] inline SiteProfile profileOf(ProfileRecord* record, std::string_view host) {
  std::optional<SiteProfile> kept = record != nullptr ? record->profile(host) : std::nullopt;
  if (kept) return std::move(*kept);
  SiteProfile none;
  none.host = std::string(host);
  return none;
}

}  // namespace sfx
