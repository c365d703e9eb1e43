#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/trusted_roots.h"

namespace sfx {

// libcurl's roots in memory replace its default bundle file, not its folder
// of hashed certificates: the bundle is read here to stay trusted.
std::string systemRootsPem() {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  char* bundle = nullptr;
  if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &bundle) != CURLE_OK || bundle == nullptr) return {};
  std::ifstream in(bundle, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace sfx
