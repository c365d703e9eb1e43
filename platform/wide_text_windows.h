// UTF-8 to and from Windows' wide characters, for the system calls that speak
// only the latter. Windows only.
#pragma once

#include <string>

namespace sfx {

// Empty for an empty or unconvertible text.
[[nodiscard]] std::wstring wideOf(const char* utf8);
// Empty for none (nullptr), an empty or an unconvertible text.
[[nodiscard]] std::string utf8Of(const wchar_t* wide);

}  // namespace sfx
