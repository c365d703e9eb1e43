// The harvest's page source over fetchPageText: each page in flight is
// fetched on a thread of its own, so a harvest can keep several pages
// coming while the window stays responsive.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "engine/http_get.h"
#include "ports/page_source.h"
#include "ports/site_profile.h"

namespace sfx {

class CurlPageSource final : public PageSource {
 public:
  // `pool`: the download engine's connections, which the pages then share
  // with the files (and their host limit, pace and cookies); null: a
  // connection per page. `profiles`: each page is fetched as the profile of
  // its host says (User-Agent, proxy); null: as without a profile.
  explicit CurlPageSource(FetchLimits limits = {}, ConnectionPool* pool = nullptr, ProfileRecord* profiles = nullptr);
  // Stops every fetch still running and waits for their threads.
  ~CurlPageSource() override;
  CurlPageSource(const CurlPageSource&) = delete;
  CurlPageSource& operator=(const CurlPageSource&) = delete;

  [[nodiscard]] PageFetchId fetchPage(std::string url, PageDone done) override;
  // Returns at once unless the page's `done` is running, which it waits
  // for. The fetch's thread ends at libcurl's next progress report (about
  // a second at most) and is joined later, by a following call or the
  // destructor, so that stopping a harvest of several stalled pages never
  // holds the window for a second per page.
  void cancelPage(PageFetchId id) override;
  [[nodiscard]] int pagesAtOnce(const std::string& url, int connections) const override;

 private:
  struct Fetch;
  void run(Fetch& fetch, std::string url, PageDone done);
  // Joins and forgets the fetches whose thread has finished. Called with
  // mutex_ held; their threads never take it again.
  void joinFinished();

  const FetchLimits limits_;
  ConnectionPool* const pool_;
  ProfileRecord* const profiles_;
  std::mutex mutex_;
  std::condition_variable delivered_;  // a `done` has returned
  std::map<PageFetchId, std::unique_ptr<Fetch>> fetches_;
  PageFetchId nextId_ = 1;
};

}  // namespace sfx
