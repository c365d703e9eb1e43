// Where the harvest gets its listing pages: several may be in flight at once,
// and each answer arrives on a thread of the source, not the caller's.
// engine/curl_page_source.h implements it over libcurl; tests use sources of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sfx {

using PageFetchId = std::uint64_t;

// The page as a program text (GB18030, cut at its first zero byte); empty on
// any failure, as the harvest treats a page that could not be fetched like
// one without a match.
using PageDone = std::function<void(std::string pageText)>;

class PageSource {
 public:
  virtual ~PageSource() = default;  // cancels the fetches still in flight
  // Starts fetching `url` (program text). `done` runs exactly once, on a
  // thread of the source, unless cancelPage(id) returns before it starts.
  [[nodiscard]] virtual PageFetchId fetchPage(std::string url, PageDone done) = 0;
  // Ends the fetch early. On return its `done` has either returned or will
  // never run. Unknown or finished ids are ignored. Never call it from a `done`.
  virtual void cancelPage(PageFetchId id) = 0;
  // How many pages of `url` (program text) may be on their way at once with
  // `connections` to its host: as many, or more where the host carries
  // several on one connection (HTTP/2).
  [[nodiscard]] virtual int pagesAtOnce(const std::string& /*url*/, int connections) const { return connections; }
};

}  // namespace sfx
