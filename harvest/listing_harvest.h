// The parse button: fetches the listing pages of the chosen range and turns
// every match of the page pattern into a list row (the pages come and are
// applied as harvest/harvest_run.h says).
#pragma once

#include <cstdint>
#include <string_view>

#include "harvest/harvest_context.h"

namespace sfx {

// The default text of 编辑框_页面正则 as UTF-8 source text: a title link and
// the audio source that follows it, "#引号" standing for a double quote.
inline constexpr std::string_view kDefaultPagePatternUtf8 =
    "<a  class='title' target=#引号_blank#引号 href=#引号.*#引号>(.*?)</a>[\\s|\\S]*?"
    "<source src=#引号(.*?)#引号 type=#引号audio/mpeg#引号>";

// Click of 按钮_解析: starts a harvest, or, while one runs and the button
// reads 停止, stops it.
void onParseClick(HarvestContext& context);

// True from a click that starts a harvest until that harvest has ended.
[[nodiscard]] bool harvestRunning(const HarvestContext& context);

// MainWindow has closed: the harvest and the end-page fetch end without a
// word, their fetches cancelled.
void onHarvestWindowClosed(HarvestContext& context);

// Status part 2 := "共" + the list's row count + "条解析数据！": after a
// harvest, and whenever rows have been deleted.
void showListedRowCount(Toolkit& ui);

// Appends the rows of one page, each remembering `pageUrl` (program text),
// the page it came from; returns the number of matches (0 after a message).
std::int32_t parseListingPage(HarvestContext& context, std::string_view pageText, std::string_view pageUrl);

}  // namespace sfx
