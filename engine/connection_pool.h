// The connections of one engine, shared by its download objects and by the
// page fetches handed to it: a kept connection is used again by the next
// transfer to its origin (scheme, host and port), files and pages alike,
// and no more than the host limit are open to one origin at once.
//
// libcurl does not support one connection cache used by several threads at
// once, so each connection of plain HTTP lives in a multi handle of its own,
// lent to one transfer at a time: a transfer borrows the idle handle that
// last reached its origin (or a new one) after passing the origin's gate,
// and gives it back, with its connection kept open, when its body is done.
// An https origin has one multi handle instead, shared by all its transfers
// (engine/shared_multi.h), so that over HTTP/2 they share its connections.
#pragma once

#include <curl/curl.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/host_gate.h"
#include "engine/shared_multi.h"
#include "engine/speed_share.h"
#include "engine/transfer_control.h"
#include "platform/curl_share.h"
#include "platform/trusted_roots.h"
#include "ports/concurrency.h"

namespace sfx {

class ConnectionPool;

// A place at an origin's gate and the multi handle to run one transfer on:
// a lent one of its own, or the origin's shared one. Gives both back when
// released or destroyed.
class ConnectionLease {
 public:
  ConnectionLease(ConnectionLease&& other) noexcept;
  ConnectionLease& operator=(ConnectionLease&&) = delete;
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;
  ~ConnectionLease() { release(); }

  // Null when libcurl could not make one, or when the lease is of a shared handle.
  [[nodiscard]] CURLM* multi() const { return multi_; }
  // The origin's shared handle; null for a lent one.
  [[nodiscard]] SharedMulti* shared() const { return shared_; }
  // What the finished transfer `easy` tells of the origin: whether it speaks HTTP/2.
  void learnFrom(CURL* easy) const;
  void release();

 private:
  friend class ConnectionPool;
  ConnectionLease(ConnectionPool* pool, std::string origin, CURLM* multi, SharedMulti* shared)
      : pool_(pool), origin_(std::move(origin)), multi_(multi), shared_(shared) {}

  ConnectionPool* pool_;
  std::string origin_;
  CURLM* multi_;
  SharedMulti* shared_;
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
  void setHostLimit(int connections);
  // How many transfers may be under way at once to `url`'s origin (UTF-8)
  // with `connections` to it: as many over HTTP/1.1, kStreamsPerConnection
  // times as many (at most kMaxTransfersInFlight) once the origin has
  // answered over HTTP/2.
  [[nodiscard]] int transfersAtOnce(std::string_view url, int connections) const;
  // A site's pace (ports/site_profile.h) for the transfers to `host`.
  void setHostPace(const std::string& host, SitePace pace) { gate_.setPace(host, pace); }
  // DNS answers, TLS sessions and the cookie jar, for every handle of the
  // pool's transfers (each turns its cookie engine on to use the jar).
  [[nodiscard]] CURLSH* share() const { return share_.get(); }
  [[nodiscard]] const CurlShare& curlShare() const { return share_; }
  // The total speed limit of the files, shared among those under way.
  [[nodiscard]] SpeedShare& speedShare() { return speed_; }
  // The roots TLS trusts for every transfer of the pool, read once.
  [[nodiscard]] const TrustedRoots& roots() const { return roots_; }

  // Waits at the gate of `url`'s origin (UTF-8) and lends a multi handle;
  // none when `control` was stopped meanwhile. A null `control` waits.
  [[nodiscard]] std::optional<ConnectionLease> lease(std::string_view url, TransferControl* control);

 private:
  friend class ConnectionLease;
  struct Shared {
    std::unique_ptr<SharedMulti> multi;
    int users = 0;  // leases of it not yet given back
  };
  // An idle handle: a lent one's (`multi`) or, with `multi` null, the
  // shared handle of `origin`, nobody's transfer on it.
  struct Idle {
    std::string origin;
    CURLM* multi = nullptr;
  };

  void giveBack(const std::string& origin, CURLM* multi, SharedMulti* shared);
  [[nodiscard]] SharedMulti* useShared(const std::string& origin);
  // Drops the oldest idle handle past kMaxIdleConnections; called with mutex_ held.
  void dropOldestIdle(std::vector<CURLM*>& lent, std::vector<std::unique_ptr<SharedMulti>>& shared);

  CurlShare share_;
  const TrustedRoots roots_ = trustedRoots();
  HostGate gate_;
  SpeedShare speed_;
  std::mutex mutex_;  // guards idle_ and shared_
  // Handles holding idle connections, the most recently returned last.
  std::deque<Idle> idle_;
  // The shared handles of https origins, used or idle.
  std::map<std::string, Shared> shared_;
};

// "scheme://host:port" of a URL (UTF-8), lower-case, with the scheme's
// default port filled in; the URL itself when libcurl cannot parse it.
[[nodiscard]] std::string originOf(std::string_view url);

}  // namespace sfx
