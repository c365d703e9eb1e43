#include "queue/engine_link.h"

#include <functional>
#include <mutex>
#include <utility>

namespace sfx {

struct EngineLink::Shared {
  std::mutex mutex;
  Toolkit* ui = nullptr;               // null once closed
  TransferEvents* receiver = nullptr;  // null once closed
};

namespace {

// Anything but a clear completion or stop counts as a failure, so an engine
// that reports a value it should not never shows a broken file as done.
TransferOutcome outcomeOf(std::int64_t value) {
  if (value == static_cast<std::int64_t>(TransferOutcome::Completed)) return TransferOutcome::Completed;
  if (value == static_cast<std::int64_t>(TransferOutcome::Stopped)) return TransferOutcome::Stopped;
  return TransferOutcome::Failed;
}

}  // namespace

// Engine thread: posts `apply` to the user-interface thread, where it runs
// only if the link is still open by then.
void EngineLink::deliver(const std::weak_ptr<Shared>& weak, std::function<void(TransferEvents&)> apply) {
  const std::shared_ptr<Shared> shared = weak.lock();
  if (!shared) return;
  std::lock_guard lock(shared->mutex);
  if (shared->ui == nullptr) return;
  shared->ui->postToUiThread([weak, apply = std::move(apply)] {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    TransferEvents* receiver = nullptr;
    {
      std::lock_guard lock(shared->mutex);
      receiver = shared->receiver;
    }
    if (receiver != nullptr) apply(*receiver);
  });
}

EngineLink::EngineLink(Toolkit& ui, TransferEvents& receiver) : shared_(std::make_shared<Shared>()) {
  shared_->ui = &ui;
  shared_->receiver = &receiver;
}

EngineLink::~EngineLink() { close(); }

void EngineLink::close() {
  std::lock_guard lock(shared_->mutex);
  shared_->ui = nullptr;
  shared_->receiver = nullptr;
}

StateRoutine EngineLink::stateRoutine(int slot) const {
  return [weak = std::weak_ptr<Shared>(shared_), slot](int code, int, std::int64_t value1, std::int64_t value2, int) {
    // Only these codes matter to the queue; the byte counts of
    // kCodeBytesReceived and kCodeBytesSent come often and are not worth a
    // trip to the other thread.
    switch (code) {
      case kCodeBegun:
        deliver(weak, [slot, value1](TransferEvents& r) { r.onTransferBegun(slot, value1); });
        return;
      case kCodeRangeTaken:
        deliver(weak, [slot](TransferEvents& r) { r.onRangeTaken(slot); });
        return;
      case kCodeEnded:
        deliver(weak, [slot, outcome = outcomeOf(value2), value1](TransferEvents& r) {
          r.onTransferEnded(slot, outcome, value1);
        });
        return;
      default:
        return;
    }
  };
}

MessageRoutine EngineLink::messageRoutine(int slot) const {
  return [weak = std::weak_ptr<Shared>(shared_), slot](int, std::string_view, std::string_view message, int kind, int) {
    // Failures and retries come as values through the reason routine; their
    // words here are for other listeners.
    if (kind == kMessageSaved) {
      deliver(weak, [slot, text = std::string(message)](TransferEvents& r) { r.onTransferSaved(slot, text); });
    }
  };
}

ReasonRoutine EngineLink::reasonRoutine(int slot) const {
  return [weak = std::weak_ptr<Shared>(shared_), slot](const FailureReason& reason, int kind, int) {
    switch (kind) {
      case kMessageError:
        deliver(weak, [slot, reason](TransferEvents& r) { r.onTransferFailure(slot, reason); });
        return;
      case kMessageRetry:
        deliver(weak, [slot, reason](TransferEvents& r) { r.onTransferRetry(slot, reason); });
        return;
      default:  // kinds of other engines: nothing the queue shows
        return;
    }
  };
}

}  // namespace sfx
