#include "text/portable_file_name.h"

#include <array>
#include <string_view>

#include "text/ascii.h"

namespace sfx {
namespace {

constexpr char kReplacement = '_';

// The names Windows keeps for its devices. COM and LPT take the digits 1 to 9
// and the superscripts ¹, ² and ³ (as UTF-8).
bool isDeviceName(std::string_view stem) {
  constexpr std::array<std::string_view, 6> kWhole = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const std::string_view device : kWhole) {
    if (equalNoCase(stem, device)) return true;
  }
  if (!startsWithNoCase(stem, "com") && !startsWithNoCase(stem, "lpt")) return false;
  const std::string_view digit = stem.substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string portableFileName(std::string name) {
  if (name.empty()) return std::string(1, kReplacement);
  for (std::size_t at = name.size(); at > 0 && (name[at - 1] == '.' || name[at - 1] == ' '); --at) {
    name[at - 1] = kReplacement;
  }
  // Windows reads "CON .mp3" as CON too: spaces before the first dot do not count.
  const std::size_t dot = name.find('.');
  const std::size_t stemEnd = dot == std::string::npos ? name.size() : dot;
  std::string_view stem = std::string_view(name).substr(0, stemEnd);
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (isDeviceName(stem)) name.insert(stemEnd, 1, kReplacement);
  return name;
}

}  // namespace sfx
