/*
 * Implements FakePageSource. Each fetch is recorded in order in fetches_ with id = its index + 1,
 * so 0 never names a fetch; answering or cancelling marks it over, so every fetch ends at most
 * once and a late cancel or second answer does nothing.
 */
#include "tests/support/fake_page_source.h"

#include <thread>
#include <utility>

namespace sfx::test {

PageFetchId FakePageSource::fetchPage(std::string url, PageDone done) {
  PageFetchId id = 0;
  {
    std::lock_guard lock(mutex_);
    fetched.push_back(url);
    fetches_.push_back(Fetch{std::move(url), std::move(done)});
    id = fetches_.size();
  }
  // id - 1 is the index just pushed, and the page is delivered before fetchPage returns its id.
  if (!holdAnswers) answer(id - 1);
  return id;
}

void FakePageSource::cancelPage(PageFetchId id) {
  std::lock_guard lock(mutex_);
  if (id == 0 || id > fetches_.size() || fetches_[id - 1].over) return;
  fetches_[id - 1].over = true;
  cancelled.push_back(fetches_[id - 1].url);
}

bool FakePageSource::answer(std::size_t index) {
  PageDone done;
  std::string page;
  {
    std::lock_guard lock(mutex_);
    if (index >= fetches_.size() || fetches_[index].over) return false;
    fetches_[index].over = true;
    done = std::move(fetches_[index].done);
    page = pageAt(fetches_[index].url);
  }
  // The callback and page are taken out under the lock and run on their own thread with mutex_
  // released, so a callback that fetches again does not block on it.
  std::thread([&done, &page] { done(std::move(page)); }).join();
  return true;
}

std::vector<std::size_t> FakePageSource::waiting() const {
  std::lock_guard lock(mutex_);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < fetches_.size(); ++i)
    if (!fetches_[i].over) out.push_back(i);
  return out;
}

std::string FakePageSource::pageAt(const std::string& url) const {
  const auto found = pages.find(url);
  return found == pages.end() ? std::string() : found->second;
}

}  // namespace sfx::test
