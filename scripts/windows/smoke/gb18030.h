// Whole-or-nothing conversion between GB18030 and UTF-8, as the program needs it: an invalid or cut-off
// sequence anywhere fails the conversion. Two back ends: ICU (the Windows build) and glibc's iconv (the host),
// so that gb18030_dump can compare the two mappings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> utf8ToGb18030(std::string_view utf8);
std::optional<std::string> gb18030ToUtf8(std::string_view gb18030);
const char* converterName();
