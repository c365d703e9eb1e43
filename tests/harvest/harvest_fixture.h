// What the harvest tests share: the in-memory windows, the state, a page
// source serving pages from a map (a missing page gives the empty text, as
// an unreachable one does) and builders of the site's markup.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/end_page.h"
#include "harvest/harvest_context.h"
#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "ports/app_state.h"
#include "tests/support/fake_page_source.h"
#include "tests/support/fake_toolkit.h"

namespace sfx::test {

inline std::string utf8(std::string_view programTextValue) { return gb18030ToUtf8(programTextValue).text; }

// The link of the windows' default form; the page source never leaves the map.
inline constexpr std::string_view kDefaultLink = "http://127.0.0.1:1/yinxiao/m101/zonghe_0_0_0_0_0_0_1.html";

inline std::string pageUrl(int page) {
  return "http://127.0.0.1:1/yinxiao/m101/zonghe_0_0_0_0_0_0_" + std::to_string(page) + ".html";
}

struct Item {
  std::string title;  // UTF-8
  std::string url;
};

// A listing page in the site's markup (UTF-8), one title link and player per item.
inline std::string listingPage(const std::vector<Item>& items) {
  std::string page = "<html><body>\n<ul class=\"list\">\n";
  for (const Item& item : items) {
    page += "<li><a  class='title' target=\"_blank\" href=\"/yinxiao/x.html\">" + item.title + "</a>\n";
    page += "  <audio controls><source src=\"" + item.url + "\" type=\"audio/mpeg\"></audio></li>\n";
  }
  return page + "</ul>\n</body></html>\n";
}

class HarvestFixture : public ::testing::Test {
 protected:
  HarvestFixture() {
    ui.edits[EditBox::Link] = std::string(kDefaultLink);
    ui.edits[EditBox::PageVariable] = "0_0_1";
    ui.edits[EditBox::StartPage] = "1";
    ui.edits[EditBox::EndPage] = "99";
    ui.edits[EditBox::PagePattern] = programText(kDefaultPagePatternUtf8);
  }

  // Serves `utf8Page` at `url` as the page fetch would: as a program text.
  void servePage(const std::string& url, std::string_view utf8Page) { source.pages[url] = programText(utf8Page); }

  // Runs the posted events until the harvest of `c` has ended; false if it
  // has not within a bound far above what a run in memory takes.
  [[nodiscard]] bool pumpUntilHarvestEnds(HarvestContext& c) {
    return ui.pumpUntil([&c] { return !harvestRunning(c); }, std::chrono::seconds(10));
  }
  // A click on 按钮_解析 and the whole harvest it starts.
  void harvest() { harvest(context); }
  // A click on 按钮_解析页码 and the fetch and parse it starts.
  void clickEndPage() {
    onEndPageClick(context);
    ASSERT_TRUE(ui.pumpUntil([this] { return !context.endPageRequest; }, std::chrono::seconds(10)))
        << "the end page did not come";
  }
  void harvest(HarvestContext& c) {
    onParseClick(c);
    ASSERT_TRUE(pumpUntilHarvestEnds(c)) << "the harvest did not end";
  }

  // Each recorded message box as "text|flags|title" in UTF-8, "-" for no title.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const RecordedMessage& m : ui.messages)
      out.push_back(utf8(m.text) + "|" + std::to_string(m.flags) + "|" + (m.title ? utf8(*m.title) : "-"));
    return out;
  }

  std::vector<std::string> column(int column) const {
    std::vector<std::string> out;
    for (const FakeToolkit::Row& row : ui.rows) {
      out.push_back(utf8(column < kTextColumnCount ? row.cells[column] : progressCellText(row.progress, column)));
    }
    return out;
  }

  FakeToolkit ui;
  AppState state;
  FakePageSource source;
  std::vector<std::string>& fetched = source.fetched;
  HarvestContext context{ui, state, source};
};

}  // namespace sfx::test
