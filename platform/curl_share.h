// What every transfer of one engine shares through libcurl's share
// interface: DNS answers, TLS sessions and the one cookie jar of a run (the
// cookies of the sites' profiles, and those the sites set meanwhile).
// Connections are not shared this way: libcurl does not support a shared connection cache used by several
// threads at once (ConnectionPool keeps them instead).
#pragma once

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace sfx {

class CurlShare {
 public:
  CurlShare();
  ~CurlShare();
  // libcurl keeps a pointer to this object for its lock callbacks.
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  // Null when libcurl could not make one: each transfer then resolves and
  // negotiates on its own.
  [[nodiscard]] CURLSH* get() const { return share_; }

  // Puts cookies into the jar, each a line of the Netscape cookie file
  // (text/netscape_cookies.h); a cookie of the same name, domain and path
  // is replaced, and one whose expiry has passed takes the kept one out.
  // False when libcurl could not take them.
  bool loadCookies(const std::vector<std::string>& netscapeLines) const;

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept;
  static void unlock(CURL*, curl_lock_data data, void* self) noexcept;

  // One lock per kind of data, as libcurl asks, CURL_LOCK_DATA_SHARE (the
  // share's own bookkeeping) included; taken by handles on any thread.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  CURLSH* share_;
};

}  // namespace sfx
