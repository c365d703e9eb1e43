// The names of part files, shared by the part file of each system.
#pragma once

#include <string>

namespace sfx {

// Random names collide only if the folder is full of our leftovers; give up
// rather than loop when something refuses every name.
inline constexpr int kMaxTempNameAttempts = 100;

// A fresh name ".sfx-XXXXXX.part": short and hidden, whatever the length of
// the target's name.
[[nodiscard]] std::string randomTempName();

}  // namespace sfx
