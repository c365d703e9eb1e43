#include "engine/speed_share.h"

#include <algorithm>

namespace sfx {

std::int64_t SpeedShare::shareOf(std::int64_t members) const {
  const std::int64_t all = total_.load();
  if (all <= 0) return 0;
  // At least a byte a second: 0 would lift the limit.
  return std::max<std::int64_t>(all / std::max<std::int64_t>(members, 1), 1);
}

}  // namespace sfx
