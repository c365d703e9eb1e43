#include "engine/trusted_roots_option.h"

namespace sfx {

CURLcode useTrustedRoots(CURL* easy, const TrustedRoots& roots) {
  if (roots.pem.empty()) return CURLE_OK;
  // The roots outlive every handle that uses them (the engine's pool, or the
  // page fetch of its own, holds them), so libcurl need not copy them.
  curl_blob blob{const_cast<char*>(roots.pem.data()), roots.pem.size(), CURL_BLOB_NOCOPY};
  return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace sfx
