// The rules a file name must follow on Windows as well as on Linux, applied
// on both so that a save folder copied from one to the other stays valid.
#pragma once

#include <string>

namespace sfx {

// `name` (one file-name component, UTF-8) made valid on both systems:
// - empty becomes "_";
// - each dot or space at its end becomes "_" (Windows drops them, so "a."
//   would name "a"; "." and ".." become "_" and "__");
// - a device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with the
//   superscript digits ¹²³, CONIN$, CONOUT$), in any letter case, before its
//   first dot and any spaces there, gets "_" after it: "con.mp3" becomes
//   "con_.mp3", since Windows reserves the device names with any extension.
// The result is at most one byte longer than `name`.
[[nodiscard]] std::string portableFileName(std::string name);

}  // namespace sfx
