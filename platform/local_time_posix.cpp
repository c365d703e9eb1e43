/*
 * Breaks a moment into local time through localtime_r.
 */
#include <ctime>

#include "platform/local_time.h"

namespace sfx {

std::tm localTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace sfx
