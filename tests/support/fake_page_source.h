// An in-memory PageSource for tests and benchmarks of the harvest. Pages are
// served from a map (a missing page gives the empty text, as an unreachable
// one does), either at once or held until the test answers them, in any
// order, each from a thread of its own as a real source would.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ports/page_source.h"

namespace sfx::test {

class FakePageSource final : public PageSource {
 public:
  PageFetchId fetchPage(std::string url, PageDone done) override;
  void cancelPage(PageFetchId id) override;

  // Answers the `index`-th fetch (0-based, in the order asked) from `pages`
  // on a thread of its own, and waits for that thread. False when there is
  // no such fetch or it was answered or cancelled already.
  bool answer(std::size_t index);
  // The fetches neither answered nor cancelled, oldest first (indexes as for answer()).
  [[nodiscard]] std::vector<std::size_t> waiting() const;

  // What the tests arrange and look at.
  std::map<std::string, std::string> pages;  // URL -> page text (program texts)
  bool holdAnswers = false;                  // false: each fetch is answered inside fetchPage
  std::vector<std::string> fetched;          // every URL asked for, in order
  std::vector<std::string> cancelled;        // the URLs of fetches cancelled before their answer

 private:
  struct Fetch {
    std::string url;
    PageDone done;
    bool over = false;  // answered or cancelled
  };
  [[nodiscard]] std::string pageAt(const std::string& url) const;

  mutable std::mutex mutex_;
  std::vector<Fetch> fetches_;  // index = id - 1
};

}  // namespace sfx::test
