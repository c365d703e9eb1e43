// Whether a file fetched or saved for the audition can be a sound at all,
// before the player is given it: a file of 0 bytes cannot, nor a web page,
// which sites send with status 200 in place of a file they no longer have or
// do not give without a login. Anything else goes to the player, which says
// whether it can decode it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ports/failure_reason.h"

namespace sfx {

// How many of a file's first bytes the check reads.
inline constexpr std::size_t kSoundCheckBytes = 512;

// The reason the file of `size` bytes that begins with `start` is no
// sound: ReasonCode::EmptyFile, ReasonCode::WebPage, or None.
[[nodiscard]] FailureReason notASound(std::int64_t size, std::string_view start);

}  // namespace sfx
