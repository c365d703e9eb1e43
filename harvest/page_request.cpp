#include "harvest/page_request.h"

#include <utility>

namespace sfx {

PageRequest::PageRequest(PageSource& source, Toolkit& ui, std::string url, OnPage onPage)
    : source_(source), onPage_(std::make_shared<OnPage>(std::move(onPage))) {
  // Runs on a thread of the source: it only hands the page over.
  id_ = source_.fetchPage(std::move(url), [&ui, target = std::weak_ptr<OnPage>(onPage_)](std::string pageText) {
    ui.postToUiThread([target, pageText = std::move(pageText)]() mutable {
      if (const std::shared_ptr<OnPage> onPage = target.lock()) (*onPage)(std::move(pageText));
    });
  });
}

PageRequest::~PageRequest() { source_.cancelPage(id_); }

}  // namespace sfx
