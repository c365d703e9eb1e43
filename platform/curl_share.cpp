/*
 * Wraps a libcurl share through which easy handles pool DNS results, TLS sessions and cookies,
 * each kind of data guarded by its own mutex. loadCookies feeds Netscape cookie lines into the
 * shared jar through a temporary handle.
 */
#include "platform/curl_share.h"

namespace sfx {

CurlShare::CurlShare() : share_(curl_share_init()) {
  // With no share, setup is skipped and loadCookies returns false.
  if (share_ == nullptr) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
  // libcurl hands this pointer back to lock and unlock, so the object must stay at this address
  // while any handle uses the share.
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

bool CurlShare::loadCookies(const std::vector<std::string>& netscapeLines) const {
  if (share_ == nullptr) return false;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  // A handle of the share reads into the share's jar; cleaning it up leaves the jar be.
  bool loaded = curl_easy_setopt(easy, CURLOPT_SHARE, share_) == CURLE_OK;
  for (const std::string& line : netscapeLines) {
    // After the first failed line the rest are skipped and the result is false, though lines
    // loaded earlier stay in the jar.
    if (loaded) loaded = curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
  }
  curl_easy_cleanup(easy);
  return loaded;
}

CurlShare::~CurlShare() { curl_share_cleanup(share_); }

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept {
  static_cast<CurlShare*>(self)->mutexes_[data].lock();
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self) noexcept {
  static_cast<CurlShare*>(self)->mutexes_[data].unlock();
}

}  // namespace sfx
