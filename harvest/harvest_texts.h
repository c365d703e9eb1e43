// Message texts and status-bar parts shared by the harvest's handlers; texts
// as UTF-8 source text.
#pragma once

#include <string_view>

namespace sfx {

// Shown with the error icon when a pattern is rejected or its search fails.
inline constexpr std::string_view kRegexFailedMessageUtf8 = "正则创建失败，请检查正则表达式语句是否有误！";

// Status-bar parts of MainWindow that the harvest writes: the pages, the rows.
inline constexpr int kStatusPages = 1;
inline constexpr int kStatusRows = 2;

}  // namespace sfx
