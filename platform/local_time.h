// The broken-down local time of a moment, from the system's thread-safe call
// (localtime_r on Linux, localtime_s on Windows).
#pragma once

#include <ctime>

namespace sfx {

[[nodiscard]] std::tm localTime(std::time_t moment);

}  // namespace sfx
