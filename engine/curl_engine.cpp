/*
 * Converts the program's GB18030 texts to UTF-8 before passing them to folder trimming, the pool's
 * transfer count and the shared cookie jar. useSiteProfile remembers, per host, the cookie lines
 * it loaded, so that lines a profile drops are expired in the jar.
 */
#include "engine/curl_engine.h"

#include <algorithm>

#include "engine/folder_trim.h"
#include "platform/encoding.h"
#include "text/netscape_cookies.h"

namespace sfx {

void CurlEngine::trimFolder(std::string_view folderKey, std::int64_t maxBytes,
                            const std::vector<std::string>& keepNames) {
  const ConvertResult folder = gb18030ToUtf8(folderKey);
  // A folder that does not convert, or is empty, is left untrimmed.
  if (folder.error != ConvertError::Ok || folder.text.empty()) return;
  std::vector<std::string> keep;
  for (const std::string& name : keepNames) keep.push_back(gb18030ToUtf8(name).text);
  sfx::trimFolder(folder.text, maxBytes, keep);
}

int CurlEngine::transfersAtOnce(std::string_view url, int connections) const {
  const ConvertResult utf8 = gb18030ToUtf8(url);
  // A URL that does not convert gets `connections` back unchanged.
  return utf8.error == ConvertError::Ok ? connections_->transfersAtOnce(utf8.text, connections) : connections;
}

void CurlEngine::useSiteProfile(const SiteProfile& profile) {
  connections_->setHostPace(profile.host, profile.pace);
  std::vector<std::string> lines;
  for (const std::string& line : cookieLinesOf(profile.cookies)) {
    ConvertResult utf8 = gb18030ToUtf8(line);
    // A line that does not convert is not loaded, and if loaded before, it is expired below.
    if (utf8.error == ConvertError::Ok) lines.push_back(std::move(utf8.text));
  }
  const std::lock_guard lock(cookiesMutex_);
  std::vector<std::string>& loaded = loadedCookies_[profile.host];
  // Those the profile no longer holds go first: a cookie it holds again
  // with another value is then put back in.
  std::vector<std::string> gone;
  for (const std::string& line : loaded) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) gone.push_back(expiredCookieLine(line));
  }
  // Expiring before loading matters: with a=1 loaded and the profile now holding a=2, a=1 is
  // expired first and a=2 then stays.
  static_cast<void>(connections_->curlShare().loadCookies(gone));
  static_cast<void>(connections_->curlShare().loadCookies(lines));
  loaded = std::move(lines);
}

}  // namespace sfx
