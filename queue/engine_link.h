// Hands the download engine's reports over to the user-interface thread.
//
// The engine calls its routines on a thread of its own; each report the
// queue uses becomes one task posted to the user-interface thread, so the
// reports of a transfer are applied whole and in the order they were sent.
// The routines hold the link weakly: once it is closed (or destroyed) a
// report still on its way, or sent later by a task that is winding down,
// reaches neither the toolkit nor the receiver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/task_param.h"
#include "ports/toolkit.h"

namespace sfx {

// What the queue does with the engine's reports; called on the user-interface
// thread. `slot` names the download object the report is about.
class TransferEvents {
 public:
  virtual ~TransferEvents() = default;
  virtual void onTransferBegun(int slot, std::int64_t totalLength) = 0;  // -1 when not announced
  virtual void onRangeTaken(int slot) = 0;
  virtual void onTransferFailure(int slot, FailureReason reason) = 0;  // comes before the end
  // A transient failure that the engine tries again after a wait.
  virtual void onTransferRetry(int slot, FailureReason reason) = 0;
  // The file is complete under `path` (program text); comes before the end.
  virtual void onTransferSaved(int slot, std::string path) = 0;
  // `bytes`: in the file, as the engine counted them.
  virtual void onTransferEnded(int slot, TransferOutcome outcome, std::int64_t bytes) = 0;
};

class EngineLink {
 public:
  EngineLink(Toolkit& ui, TransferEvents& receiver);
  ~EngineLink();  // closes
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // The routines to put into the TaskParam of a task of download object
  // `slot`; safe to call on any thread.
  [[nodiscard]] StateRoutine stateRoutine(int slot) const;
  [[nodiscard]] MessageRoutine messageRoutine(int slot) const;
  [[nodiscard]] ReasonRoutine reasonRoutine(int slot) const;

  // Call on the user-interface thread. Reports not yet applied are dropped.
  void close();

 private:
  struct Shared;
  static void deliver(const std::weak_ptr<Shared>& weak, std::function<void(TransferEvents&)> apply);
  std::shared_ptr<Shared> shared_;
};

}  // namespace sfx
