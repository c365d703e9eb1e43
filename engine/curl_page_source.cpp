#include "engine/curl_page_source.h"

#include <system_error>
#include <thread>
#include <utility>

#include "engine/connection_pool.h"
#include "engine/page_fetch.h"
#include "platform/encoding.h"
#include "text/url_host.h"

namespace sfx {

struct CurlPageSource::Fetch {
  TransferControl stop;  // wakes the transfer, at the host gate or on the wire
  // Guarded by the source's mutex_:
  bool cancelled = false;   // `done` must not start
  bool delivering = false;  // `done` is running
  bool finished = false;    // the thread touches nothing of the source any more
  std::thread thread;
};

CurlPageSource::CurlPageSource(FetchLimits limits, ConnectionPool* pool, ProfileRecord* profiles)
    : limits_(limits), pool_(pool), profiles_(profiles) {}

CurlPageSource::~CurlPageSource() {
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, fetch] : fetches_) {
      fetch->stop.requestStop();
      fetch->cancelled = true;
    }
  }
  // Without the lock: a thread still has to take it once to see its cancellation.
  for (auto& [id, fetch] : fetches_) fetch->thread.join();
}

PageFetchId CurlPageSource::fetchPage(std::string url, PageDone done) {
  std::unique_lock lock(mutex_);
  joinFinished();
  const PageFetchId id = nextId_++;
  Fetch& fetch = *fetches_.emplace(id, std::make_unique<Fetch>()).first->second;
  try {
    fetch.thread = std::thread(
        [this, &fetch, url = std::move(url), done]() mutable { run(fetch, std::move(url), std::move(done)); });
  } catch (const std::system_error&) {
    // No thread to be had: the page counts as one that could not be fetched.
    fetches_.erase(id);
    lock.unlock();
    done({});
  }
  return id;
}

void CurlPageSource::cancelPage(PageFetchId id) {
  std::unique_lock lock(mutex_);
  if (const auto found = fetches_.find(id); found != fetches_.end()) {
    Fetch& fetch = *found->second;
    fetch.stop.requestStop();
    fetch.cancelled = true;
    delivered_.wait(lock, [&fetch] { return !fetch.delivering; });
  }
  joinFinished();
}

int CurlPageSource::pagesAtOnce(const std::string& url, int connections) const {
  if (pool_ == nullptr) return connections;
  const ConvertResult utf8 = gb18030ToUtf8(url);
  return utf8.error == ConvertError::Ok ? pool_->transfersAtOnce(utf8.text, connections) : connections;
}

void CurlPageSource::run(Fetch& fetch, std::string url, PageDone done) {
  FetchLimits limits = limits_;
  limits.stop = &fetch.stop;
  const RequestOptions options = requestOptionsOf(profileOf(profiles_, hostOfUrl(url)));
  std::string page = fetchPageText(url, limits, pool_, options);
  bool deliver = false;
  {
    std::lock_guard lock(mutex_);
    deliver = fetch.delivering = !fetch.cancelled;
  }
  if (deliver) done(std::move(page));
  done = nullptr;  // what it holds is released here, before the fetch can be forgotten
  std::lock_guard lock(mutex_);
  fetch.delivering = false;
  fetch.finished = true;
  delivered_.notify_all();
}

void CurlPageSource::joinFinished() {
  for (auto it = fetches_.begin(); it != fetches_.end();) {
    if (!it->second->finished) {
      ++it;
      continue;
    }
    it->second->thread.join();
    it = fetches_.erase(it);
  }
}

}  // namespace sfx
