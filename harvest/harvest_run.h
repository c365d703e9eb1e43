// One click's harvest of a range of listing pages. It keeps up to a set
// number of pages on their way at once and applies them strictly in page
// order, each in an event of its own, with the rows, status texts and
// message boxes a page-by-page harvest gives; the window takes input
// between pages. While it runs, 按钮_解析 reads 停止.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "harvest/harvest_context.h"
#include "harvest/page_request.h"

namespace sfx {

class HarvestRun : public std::enable_shared_from_this<HarvestRun> {
 public:
  // Starts the harvest of pages `firstPage` to `lastPage` (firstPage <=
  // lastPage) with `ahead` pages on their way at once (more where the page
  // source says their host takes more, PageSource::pagesAtOnce), as context.run.
  static void start(HarvestContext& context, std::int32_t firstPage, std::int32_t lastPage, int ahead);

  // Ends the harvest at once: the fetches in flight are cancelled, their
  // answers dropped, the rows appended so far kept. `byUser` (the 停止
  // click) says so in the status bar; a closed window is told nothing.
  void stop(bool byUser);

  // For start() only (make_shared needs it public).
  HarvestRun(HarvestContext& context, std::int32_t firstPage, std::int32_t lastPage, int ahead);

 private:
  struct Page {
    std::int32_t number;
    std::string url;                  // program text, as fetched
    std::optional<std::string> text;  // none until it has come
    std::unique_ptr<PageRequest> request;
  };

  void fetchAhead();
  void onPage(std::int32_t number, std::string text);
  void applyNext();
  void finish();

  HarvestContext& context_;
  const std::int32_t lastPage_;
  const std::string pageCountText_;
  const int ahead_;
  std::int64_t nextToFetch_;  // 64 bits: it passes lastPage_ when lastPage_ is the largest page number
  std::deque<Page> pages_;    // on their way or come, in page order: the front is applied next
  bool applying_ = false;     // a page's message box may run the event loop inside its application
  bool ended_ = false;
};

}  // namespace sfx
