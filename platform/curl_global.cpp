/*
 * One curl_global_init under call_once; every later call, from any thread, returns its stored
 * result.
 */
#include "platform/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace sfx {

bool curlGlobalReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace sfx
