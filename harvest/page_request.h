// One listing page asked of a PageSource for the user-interface thread: the
// answer is posted there and handed on, unless the request has been
// destroyed first. Destroying it cancels the fetch, and an answer already
// on its way to the user-interface thread is dropped, so nothing of a
// stopped harvest or a repeated click arrives late.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/page_source.h"
#include "ports/toolkit.h"

namespace sfx {

class PageRequest {
 public:
  using OnPage = std::function<void(std::string pageText)>;

  // Starts fetching `url` (program text). `onPage` runs on the user-interface
  // thread, at most once, and may destroy this request. `source` and `ui`
  // must outlive the request; so must what `onPage` refers to.
  PageRequest(PageSource& source, Toolkit& ui, std::string url, OnPage onPage);
  ~PageRequest();
  PageRequest(const PageRequest&) = delete;
  PageRequest& operator=(const PageRequest&) = delete;

 private:
  PageSource& source_;
  // Held here only: an answer posted to the user-interface thread holds it
  // weakly and finds it gone once the request is.
  std::shared_ptr<OnPage> onPage_;
  PageFetchId id_ = 0;
};

}  // namespace sfx
