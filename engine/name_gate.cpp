#include "engine/name_gate.h"

#include <chrono>

namespace sfx {
namespace {

// A stop does not wake the gate; it is seen within this time.
constexpr std::chrono::milliseconds kStopCheck{50};

}  // namespace

NameOrder::Ticket NameGate::enter(std::string_view name, std::string_view folder) {
  const std::lock_guard lock(mutex_);
  return order_.enter(name, folder);
}

bool NameGate::waitForTurn(NameOrder::Ticket ticket, const TransferControl& control) {
  std::unique_lock lock(mutex_);
  while (!order_.mayClaim(ticket)) {
    if (control.stopRequested()) return false;
    changed_.wait_for(lock, kStopCheck);
  }
  return !control.stopRequested();
}

void NameGate::settle(NameOrder::Ticket ticket) {
  {
    const std::lock_guard lock(mutex_);
    order_.settle(ticket);
  }
  changed_.notify_all();
}

}  // namespace sfx
