// The connections of one engine, shared by its download objects and by the
// page fetches handed to it: a kept connection is used again by the next
// transfer to its origin (scheme, host and port), files and pages alike,
// and no more than the host limit are open to one origin at once.
//
// libcurl does not support one connection cache used by several threads at
// once, so each connection lives in a multi handle of its own, lent to one
// transfer at a time: a transfer borrows the idle handle that last reached
// its origin (or a new one) after passing the origin's gate, and gives it
// back, with its connection kept open, when its body is done.
#pragma once

#include <curl/curl.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/host_gate.h"
#include "engine/speed_share.h"
#include "engine/transfer_control.h"
#include "platform/curl_share.h"
#include "ports/concurrency.h"

namespace sfx {

class ConnectionPool;

// A place at an origin's gate and the multi handle to run one transfer on.
// Gives both back when released or destroyed.
class ConnectionLease {
 public:
  ConnectionLease(ConnectionLease&& other) noexcept;
  ConnectionLease& operator=(ConnectionLease&&) = delete;
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;
  ~ConnectionLease() { release(); }

  // Null when libcurl could not make one.
  [[nodiscard]] CURLM* multi() const { return multi_; }
  void release();

 private:
  friend class ConnectionPool;
  ConnectionLease(ConnectionPool* pool, std::string origin, CURLM* multi)
      : pool_(pool), origin_(std::move(origin)), multi_(multi) {}

  ConnectionPool* pool_;
  std::string origin_;
  CURLM* multi_;
};

class ConnectionPool {
 public:
  // As many as the default of 同时下载: a batch of one host runs at full width.
  explicit ConnectionPool(int hostLimit = kDefaultConcurrentTransfers);
  ~ConnectionPool();  // closes the kept connections; no lease may be left
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // kMinConcurrentTransfers..kMaxConcurrentTransfers connections to one
  // origin, files and pages together.
  void setHostLimit(int connections) { gate_.setLimit(connections); }
  // A site's pace (ports/site_profile.h) for the transfers to `host`.
  void setHostPace(const std::string& host, SitePace pace) { gate_.setPace(host, pace); }
  // DNS answers, TLS sessions and the cookie jar, for every handle of the
  // pool's transfers (each turns its cookie engine on to use the jar).
  [[nodiscard]] CURLSH* share() const { return share_.get(); }
  [[nodiscard]] const CurlShare& curlShare() const { return share_; }
  // The total speed limit of the files, shared among those under way.
  [[nodiscard]] SpeedShare& speedShare() { return speed_; }

  // Waits at the gate of `url`'s origin (UTF-8) and lends a multi handle;
  // none when `control` was stopped meanwhile. A null `control` waits.
  [[nodiscard]] std::optional<ConnectionLease> lease(std::string_view url, TransferControl* control);

 private:
  friend class ConnectionLease;
  void giveBack(const std::string& origin, CURLM* multi);

  CurlShare share_;
  HostGate gate_;
  SpeedShare speed_;
  std::mutex mutex_;  // guards idle_
  // Handles holding an idle connection, the most recently returned last.
  std::deque<std::pair<std::string, CURLM*>> idle_;
};

// "scheme://host:port" of a URL (UTF-8), lower-case, with the scheme's
// default port filled in; the URL itself when libcurl cannot parse it.
[[nodiscard]] std::string originOf(std::string_view url);

}  // namespace sfx
