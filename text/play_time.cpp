/*
 * Formats milliseconds as zero-padded minutes and seconds: 3500 gives "00:03", 75000 gives
 * "75:00".
 */
#include "text/play_time.h"

namespace sfx {

std::string playTimeText(std::int64_t ms) {
  if (ms < 0) return "--:--";
  const std::int64_t seconds = ms / 1000;
  const std::int64_t minutes = seconds / 60;
  const std::int64_t rest = seconds % 60;
  return (minutes < 10 ? "0" : "") + std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace sfx
