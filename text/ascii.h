// ASCII letter case, as the program ignores it: only the bytes of the 26
// letters A-Z fold, to a-z; every other byte compares as it is. No byte of a
// UTF-8 multibyte character is below 0x80, so those compare exactly; the
// second byte of a GB18030 character can be a letter's byte, so the text
// search folds only characters of one byte (text_search.cpp).
#pragma once

#include <algorithm>
#include <string_view>

namespace sfx {

[[nodiscard]] constexpr char foldAsciiCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool equalNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return foldAsciiCase(x) == foldAsciiCase(y); });
}

[[nodiscard]] constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace sfx
