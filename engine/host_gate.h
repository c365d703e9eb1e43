// At most so many transfers at once to one origin (scheme, host and port),
// files and pages together: a transfer passes the gate before it connects
// and leaves once its body is done. A server that is not ours to strain
// sees no more connections than the user allows, however many rows run.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "engine/transfer_control.h"
#include "ports/concurrency.h"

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

  // Blocks until `origin` has a free place (true) or `control` is stopped
  // (false: nothing was entered). A null `control` waits for a place.
  [[nodiscard]] bool enter(const std::string& origin, TransferControl* control);
  void leave(const std::string& origin);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int limit_;
  std::map<std::string, int> inside_;  // origin -> transfers past the gate
};

}  // namespace sfx
