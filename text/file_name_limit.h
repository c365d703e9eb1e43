// How long a file name may be, for the names the program gives its
// downloads.
#pragma once

#include <cstddef>

namespace sfx {

// The longest file-name component (no folder) that Linux file systems accept,
// NAME_MAX, counted in bytes of the name's UTF-8 form: a name made from a
// page's title is cut to it, at a character, before it meets the file system.
inline constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace sfx
