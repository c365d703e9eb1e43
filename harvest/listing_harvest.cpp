#include "harvest/listing_harvest.h"

#include <string>

#include "harvest/harvest_run.h"
#include "harvest/harvest_texts.h"
#include "harvest/regex_object.h"
#include "platform/encoding.h"
#include "text/text_number.h"

namespace sfx {
namespace {

// A harvested URL without one of these schemes (compared byte-exact) is
// protocol-relative or bare and gets "http:" in front.
constexpr std::string_view kHttpsScheme = "https:";
constexpr std::string_view kHttpScheme = "http:";

std::string withHttpScheme(std::string url) {
  if (url.starts_with(kHttpsScheme) || url.starts_with(kHttpScheme)) return url;
  return std::string(kHttpScheme) + url;
}

}  // namespace

void onParseClick(HarvestContext& context) {
  if (context.run) {
    context.run->stop(/*byUser=*/true);
    return;
  }
  Toolkit& ui = context.ui;
  ui.deleteAllRows();

  const std::int32_t startPage = textToInt(ui.editText(EditBox::StartPage));
  std::int32_t endPage = textToInt(ui.editText(EditBox::EndPage));
  if (endPage < startPage) {
    // An inverted range is corrected in the box and harvested as corrected:
    // the start page alone.
    ui.setEditText(EditBox::EndPage, intToText(startPage));
    endPage = startPage;
  }
  // As many pages on their way at once as files may be fetched at once.
  HarvestRun::start(context, startPage, endPage, ui.concurrentTransfers());
}

bool harvestRunning(const HarvestContext& context) { return context.run != nullptr; }

void onHarvestWindowClosed(HarvestContext& context) {
  if (context.run) context.run->stop(/*byUser=*/false);
  context.endPageRequest.reset();
}

void showListedRowCount(Toolkit& ui) {
  ui.setStatusText(kStatusRows, programText("共") + intToText(ui.rowCount()) + programText("条解析数据！"));
}

std::int32_t parseListingPage(HarvestContext& context, std::string_view pageText, std::string_view pageUrl) {
  Toolkit& ui = context.ui;
  RegexObject regex;
  if (!regex.create(context.pagePattern, ui.editText(EditBox::PagePattern), pageText, /*caseSensitive=*/false,
                    /*multiLine=*/false, /*globalMatch=*/true, /*quoteMarker=*/true)) {
    ui.messageBox(programText(kRegexFailedMessageUtf8), kIconError);
    return 0;
  }
  const std::int32_t count = regex.matchCount();
  if (count == 0) {
    ui.messageBox(programText("匹配失败，请检检查正则语句是否有误，数量：0"), kIconError);
    return 0;
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    const int row = ui.appendRow();
    context.state.currentRow = row;
    ui.setCell(row, kColumnId, realToText(row + 1.0));
    ui.setCell(row, kColumnTitle, regex.subMatchText(i, 1));
    ui.setCell(row, kColumnUrl, withHttpScheme(regex.subMatchText(i, 2)));
    // What a browser sends as the Referer when the user clicks the link on that page.
    ui.setRowSourcePage(row, pageUrl);
    ui.setStatusText(kStatusRows, programText("已解析") + intToText(ui.rowCount()) + programText("条数据！"));
  }
  return count;
}

}  // namespace sfx
