// Owners of libcurl's handles, each freed by libcurl's own call.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace sfx {

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

}  // namespace sfx
