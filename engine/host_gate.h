// At most so many transfers at once to one origin (scheme, host and port),
// files and pages together: a transfer passes the gate before it connects
// and leaves once its body is done. A server that is not ours to strain
// sees no more connections than the user allows, however many rows run:
// one transfer each over HTTP/1.1, and over HTTP/2, once the origin has
// answered so, kStreamsPerConnection each.
// A host whose site profile asks for a slower pace (ports/site_profile.h)
// gets fewer transfers at once, and a pause between two requests' starts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "engine/transfer_control.h"
#include "ports/concurrency.h"
#include "ports/site_profile.h"

namespace sfx {

class HostGate {
 public:
  // The range of 同时下载, which sets the limit.
  static constexpr int kMinLimit = kMinConcurrentTransfers;
  static constexpr int kMaxLimit = kMaxConcurrentTransfers;

  explicit HostGate(int limit);

  // Clamped to kMinLimit..kMaxLimit; a raised limit lets waiters in at once.
  void setLimit(int limit);
  [[nodiscard]] int limit() const;
  // The pace of `host` (as hostOfUrl names it), within the limit; a default
  // pace lifts what an earlier one asked.
  void setPace(const std::string& host, SitePace pace);
  // Whether `origin` answered its last transfer over HTTP/2.
  void setMultiplexed(const std::string& origin, bool multiplexed);
  // How many transfers `connections` (clamped as the limit is) carry at once to `origin`.
  [[nodiscard]] int transfersAtOnce(const std::string& origin, int connections) const;

  // Blocks until `origin` has a free place, its host's pause has passed
  // (true), or `control` is stopped (false: nothing was entered). A null
  // `control` waits for a place.
  [[nodiscard]] bool enter(const std::string& origin, TransferControl* control);
  void leave(const std::string& origin);

 private:
  using Clock = std::chrono::steady_clock;
  struct HostState {
    SitePace pace;
    int inside = 0;                         // transfers to the host past the gate, any origin
    std::optional<Clock::time_point> next;  // the earliest start of the next request
  };

  [[nodiscard]] bool hasPlace(const std::string& origin, const HostState& host);
  [[nodiscard]] int transfersAtOnceLocked(const std::string& origin, int connections) const;
  // Drops the entries of an origin and a host nobody is past the gate of,
  // those a stopped wait made too; a host with a pace of its own is kept.
  void forgetIdle(const std::string& origin, const std::string& hostName);
  // A pause of `ms` and up to half of it again, so that requests do not come
  // like clockwork; never shorter than asked.
  [[nodiscard]] Clock::duration pauseOf(int ms);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int limit_;
  std::map<std::string, int> inside_;       // origin -> transfers past the gate
  std::map<std::string, HostState> hosts_;  // host -> its pace and transfers
  std::set<std::string> multiplexed_;       // origins that answer over HTTP/2
  std::minstd_rand jitter_{std::random_device{}()};
};

// The host of an origin as originOf writes it ("scheme://host:port").
[[nodiscard]] std::string hostOfOrigin(const std::string& origin);

}  // namespace sfx
