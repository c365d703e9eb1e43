#include "harvest/harvest_run.h"

#include <algorithm>
#include <utility>

#include "harvest/harvest_texts.h"
#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "text/text_number.h"
#include "text/text_search.h"

namespace sfx {
namespace {

// The page variable of the link is replaced by this prefix and the page
// number, whatever the page variable's own text is.
constexpr std::string_view kPageNumberPrefix = "0_0_";

}  // namespace

void HarvestRun::start(HarvestContext& context, std::int32_t firstPage, std::int32_t lastPage, int ahead) {
  auto run = std::make_shared<HarvestRun>(context, firstPage, lastPage, ahead);
  context.run = run;
  context.ui.setButtonText(Button::Parse, programText("停止"));
  run->fetchAhead();
}

HarvestRun::HarvestRun(HarvestContext& context, std::int32_t firstPage, std::int32_t lastPage, int ahead)
    : context_(context),
      lastPage_(lastPage),
      // 64 bits: boxes holding the extremes of the 32-bit range span 2^32 pages.
      pageCountText_(std::to_string(std::int64_t{lastPage} - firstPage + 1)),
      ahead_(std::max(ahead, 1)),
      nextToFetch_(firstPage) {}

// The link and the page variable are read as each page's fetch starts: an
// edit between pages reaches every page not yet asked for, and with one page
// at a time that is the next page, as in a harvest without fetching ahead.
void HarvestRun::fetchAhead() {
  Toolkit& ui = context_.ui;
  while (nextToFetch_ <= lastPage_) {
    const auto number = static_cast<std::int32_t>(nextToFetch_);
    std::string url = replaceText(ui.editText(EditBox::Link), ui.editText(EditBox::PageVariable),
                                  std::string(kPageNumberPrefix) + intToText(number));
    // More pages at once where the site's connections carry several (HTTP/2).
    if (pages_.size() >= static_cast<std::size_t>(context_.pages.pagesAtOnce(url, ahead_))) break;
    ++nextToFetch_;
    // A page's answer reaches this run only while its request lives, and the
    // requests live in pages_: `this` is alive whenever onPage runs.
    auto request = std::make_unique<PageRequest>(context_.pages, ui, url,
                                                 [this, number](std::string text) { onPage(number, std::move(text)); });
    pages_.push_back(Page{number, std::move(url), std::nullopt, std::move(request)});
  }
}

void HarvestRun::onPage(std::int32_t number, std::string text) {
  for (Page& page : pages_) {
    if (page.number == number) page.text = std::move(text);
  }
  applyNext();
}

// Applies the next page if it has come, then gives the event loop its turn
// before the page after it.
void HarvestRun::applyNext() {
  if (ended_ || applying_ || pages_.empty() || !pages_.front().text) return;
  const std::shared_ptr<HarvestRun> self = shared_from_this();  // a box's event loop may end the run
  Page page = std::move(pages_.front());
  pages_.pop_front();
  applying_ = true;
  parseListingPage(context_, *page.text, page.url);
  applying_ = false;
  if (ended_) return;

  Toolkit& ui = context_.ui;
  const std::string number = intToText(page.number);
  ui.setStatusText(kStatusPages, programText("共") + pageCountText_ + programText("页数据，正在解析第") + number +
                                     programText("页数据！"));
  // Closing MainWindow ends the harvest after the page in progress, without a word.
  if (!ui.mainWindowOpen()) {
    stop(false);
    return;
  }
  if (page.number == lastPage_) {
    finish();
    return;
  }
  fetchAhead();
  if (!pages_.front().text) return;
  ui.postToUiThread([weak = std::weak_ptr<HarvestRun>(self)] {
    if (const std::shared_ptr<HarvestRun> run = weak.lock()) run->applyNext();
  });
}

void HarvestRun::finish() {
  Toolkit& ui = context_.ui;
  showListedRowCount(ui);
  ui.setStatusText(kStatusPages, programText("共") + pageCountText_ + programText("页数据，已全部解析完成！"));
  stop(false);
  ui.messageBox(programText("解析完成！"), kIconInformation, programText("提醒"));
}

void HarvestRun::stop(bool byUser) {
  if (ended_) return;
  ended_ = true;
  pages_.clear();  // cancels the fetches in flight; their answers are dropped
  Toolkit& ui = context_.ui;
  ui.setButtonText(Button::Parse, programText("解析页面"));
  if (byUser) ui.setStatusText(kStatusPages, programText("共") + pageCountText_ + programText("页数据，已停止解析！"));
  if (context_.run.get() == this) context_.run.reset();  // may destroy this run: nothing may follow
}

}  // namespace sfx
