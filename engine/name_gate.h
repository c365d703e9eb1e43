// The order of names (name_order.h) shared by the download objects of one
// engine, whose tasks run on threads of their own: a finished task's thread
// waits here for its turn to take its name.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string_view>

#include "engine/name_order.h"
#include "engine/transfer_control.h"

namespace sfx {

class NameGate {
 public:
  [[nodiscard]] NameOrder::Ticket enter(std::string_view name, std::string_view folder);
  // Blocks until the task may claim its name (true) or is stopped (false).
  [[nodiscard]] bool waitForTurn(NameOrder::Ticket ticket, const TransferControl& control);
  void settle(NameOrder::Ticket ticket);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  NameOrder order_;
};

}  // namespace sfx
