// A sound's position and length as the status bar shows them while it is
// auditioned: minutes and seconds, "00:03", "12:07", "75:00".
#pragma once

#include <cstdint>
#include <string>

namespace sfx {

// Whole seconds of `ms`, cut rather than rounded, so that the position
// never reads past the length: "mm:ss", with as many minute digits as an
// hour-long sound needs; a negative time (unknown) reads "--:--".
[[nodiscard]] std::string playTimeText(std::int64_t ms);

}  // namespace sfx
