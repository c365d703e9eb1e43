/* libcurl: built with Schannel as its TLS, https among its protocols, and HTTP/2 by nghttp2. */
#include <curl/curl.h>
#include <stdio.h>
#include <string.h>

/* Exits 0 only when libcurl reports Schannel as its TLS, https among its protocols, the SSL and
   HTTP/2 features, and an easy handle can be created; the version line is printed either way. */
int main(void) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    puts("FAIL: curl_global_init");
    return 1;
  }
  const curl_version_info_data *v = curl_version_info(CURLVERSION_NOW);
  int https = 0;
  for (const char *const *p = v->protocols; *p; ++p)
    https |= strcmp(*p, "https") == 0;
  printf("libcurl %s, TLS %s, HTTP/2 %s\n", v->version, v->ssl_version ? v->ssl_version : "(none)",
         v->nghttp2_version ? v->nghttp2_version : "(none)");
  int ok = v->ssl_version && strstr(v->ssl_version, "Schannel") && https && (v->features & CURL_VERSION_SSL) &&
           (v->features & CURL_VERSION_HTTP2);
  CURL *h = curl_easy_init();
  ok = ok && h;
  /* libcurl accepts a null handle here, so cleanup runs whether the handle was created or not. */
  curl_easy_cleanup(h);
  curl_global_cleanup();
  if (!ok) {
    puts("FAIL: no Schannel https or no HTTP/2");
    return 1;
  }
  puts("OK curl: Schannel, https, HTTP/2");
  return 0;
}
