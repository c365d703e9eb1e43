#include "engine/http_get.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "engine/connection_pool.h"
#include "engine/curl_handles.h"
#include "engine/receive_watch.h"
#include "engine/transfer_loop.h"
#include "engine/trusted_roots_option.h"
#include "platform/curl_global.h"
#include "text/ascii.h"

namespace sfx {
namespace {

// The site's pages were written for old desktop browsers; the request says so.
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Only these may be fetched, on the first request and on every redirect:
// anything else (file:, ftp:, …) could read local files or reach other services.
constexpr const char* kAllowedProtocols = "http,https";

// CURLM and CURL are both void to the compiler: a deleter of its own.
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The path and query of a page link, sent exactly as written. libcurl
// percent-encodes every byte above 0x7F in a path it sends, which would
// change the request line the site sees; handing it the request target
// itself keeps the bytes. Empty when the URL cannot be fetched: libcurl
// would guess "http" for a URL without a scheme, so it is parsed here
// without guessing, and only http and https pass.
std::string requestTargetOf(const std::string& url) {
  CurlPtr<CURLU> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  auto part = [&parsed](CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK) return std::string();
    std::string value(text);
    curl_free(text);
    return value;
  };
  const std::string scheme = part(CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return {};
  std::string target = part(CURLUPART_PATH);  // dot segments already resolved, never empty
  const std::string query = part(CURLUPART_QUERY);
  if (!query.empty()) target += "?" + query;
  return target;
}

// What the callbacks share with the caller while a page is fetched. The
// callbacks only record; the outcome is decided once, after the transfer
// loop has ended.
struct PageTransfer {
  PageTransfer(CURL* handle, const FetchLimits& fetchLimits)
      : curl(handle),
        limits(fetchLimits),
        watch({fetchLimits.idleTimeout, static_cast<std::int64_t>(fetchLimits.minBytesPerWindow)}) {}
  CURL* curl;
  const FetchLimits& limits;
  std::string body;
  bool tooLarge = false;
  ReceiveWatch watch;  // started for each request; headers and body count

  void received(std::size_t bytes) { watch.received(ReceiveWatch::Clock::now(), static_cast<std::int64_t>(bytes)); }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<PageTransfer*>(user);
  const size_t bytes = size * count;
  transfer->received(bytes);
  try {
    if (transfer->body.empty()) {
      // One allocation of the announced size instead of a chain of copies;
      // a size past the limit fails at once.
      curl_off_t announced = -1;
      curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0 && static_cast<std::uint64_t>(announced) > transfer->limits.maxBodyBytes) {
        transfer->tooLarge = true;
        return 0;
      }
      if (announced > 0) transfer->body.reserve(static_cast<std::size_t>(announced));
    }
    if (bytes > transfer->limits.maxBodyBytes - transfer->body.size()) {
      transfer->tooLarge = true;
      return 0;  // anything but `bytes` makes libcurl stop with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, bytes);
  } catch (const std::bad_alloc&) {
    transfer->tooLarge = true;
    return 0;
  }
  return bytes;
}

// Headers count as activity too: a server that answers slowly is not idle,
// and one that sends endless header lines slowly is too slow all the same.
size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<PageTransfer*>(user)->received(size * count);
  return size * count;
}

FetchError classify(CURLcode code, const PageTransfer& transfer) {
  switch (code) {
    case CURLE_OK:
      return FetchError::Ok;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return FetchError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
      return FetchError::Resolve;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:  // only the connect time-out is set
      return FetchError::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FetchError::Tls;
    case CURLE_SEND_ERROR:
      return FetchError::Send;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return FetchError::Read;
    case CURLE_WRITE_ERROR:
      return transfer.tooLarge ? FetchError::TooLarge : FetchError::Other;
    case CURLE_TOO_MANY_REDIRECTS:
      return FetchError::TooManyRedirects;
    default:
      return FetchError::Other;
  }
}

void configure(CURL* curl, const FetchLimits& limits, const RequestOptions& options, curl_slist* headers,
               PageTransfer& transfer) {
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // HTTP/2 where the server offers it over TLS, where the pages share a
  // connection with each other and the files; HTTP/1.1 with keep-alive otherwise.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.empty() ? kUserAgent : options.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Redirects are followed by httpGet itself, hop by hop; this list holds
  // for every hop.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // A proxy's answer to CONNECT is no part of the page's headers.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  // Fetches may run on several threads; name resolution must not use signals.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
}

}  // namespace

const char* toString(FetchError error) {
  switch (error) {
    case FetchError::Ok:
      return "ok";
    case FetchError::BadUrl:
      return "bad URL";
    case FetchError::Resolve:
      return "host name not resolved";
    case FetchError::Connect:
      return "no connection";
    case FetchError::Tls:
      return "TLS handshake or certificate check failed";
    case FetchError::Send:
      return "request not sent";
    case FetchError::Read:
      return "body ended early";
    case FetchError::TooLarge:
      return "page too large";
    case FetchError::TooManyRedirects:
      return "too many redirects";
    case FetchError::Stopped:
      return "stopped";
    case FetchError::Other:
      return "transfer failed";
  }
  return "unknown fetch error";
}

// The request target of the first request: the path as written, or the
// whole URL when an HTTP proxy carries the request in the clear (it needs
// the server's name from the request line).
std::string firstRequestTarget(const std::string& url, const std::string& path, const ProxyRoute& proxy) {
  if (!viaHttpProxy(proxy, url)) return path;
  CurlPtr<CURLU> parsed(curl_url());
  char* origin = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_PATH, nullptr, 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_URL, &origin, 0) != CURLUE_OK) {
    return path;
  }
  std::string target(origin);  // "scheme://host[:port]/"
  curl_free(origin);
  if (!target.empty() && target.back() == '/') target.pop_back();
  return target + path;
}

FetchResult httpGet(std::string_view url, const FetchLimits& limits, ConnectionPool* pool,
                    const RequestOptions& options) {
  FetchResult result;
  // libcurl reads the URL as a C string: a zero byte inside would cut it.
  std::string current(url);
  const std::string firstTarget = current.find('\0') == std::string::npos ? requestTargetOf(current) : "";
  if (firstTarget.empty()) {
    result.error = FetchError::BadUrl;
    return result;
  }
  if (!curlGlobalReady()) {
    result.error = FetchError::Other;
    result.detail = "libcurl could not be initialised";
    return result;
  }
  CurlPtr<CURL> curl(curl_easy_init());
  CurlPtr<curl_slist> headers(curl_slist_append(nullptr, "Accept: */*"));
  if (!curl || !headers) {
    result.error = FetchError::Other;
    result.detail = "out of memory";
    return result;
  }

  // The engine's roots, read once, or the environment's now for a fetch of its own.
  std::optional<TrustedRoots> ownRoots;
  const TrustedRoots& roots = pool != nullptr ? pool->roots() : ownRoots.emplace(trustedRoots());
  if (roots.error != TrustError::Ok && startsWithNoCase(current, "https:")) {
    result.error = FetchError::Tls;
    result.detail = trustFailureDetail(roots);
    return result;
  }
  if (const CURLcode trusted = useTrustedRoots(curl.get(), roots); trusted != CURLE_OK) {
    result.error = FetchError::Other;
    result.detail = curl_easy_strerror(trusted);
    return result;
  }

  PageTransfer transfer(curl.get(), limits);
  char curlError[CURL_ERROR_SIZE] = {};
  configure(curl.get(), limits, options, headers.get(), transfer);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(curl.get(), CURLOPT_URL, current.c_str());
  const std::string target = firstRequestTarget(current, firstTarget, options.proxy);
  curl_easy_setopt(curl.get(), CURLOPT_REQUEST_TARGET, target.c_str());
  if (pool != nullptr) curl_easy_setopt(curl.get(), CURLOPT_SHARE, pool->share());

  // Without a pool the fetch keeps its connection in a multi handle of its
  // own, for the hops of its redirects, and closes it at the end.
  std::unique_ptr<CURLM, MultiDeleter> ownMulti;
  if (pool == nullptr) {
    ownMulti.reset(curl_multi_init());
    if (!ownMulti) {
      result.error = FetchError::Other;
      result.detail = "out of memory";
      return result;
    }
  }

  LoopResult loop;
  for (long hop = 0;; ++hop) {
    // Each request, a redirect's hop included, goes the way the system's
    // settings say for its own URL, and starts the watch afresh once the host
    // gate has let it in: the wait there is no silence of the server.
    if (const CURLcode routed = applyProxy(curl.get(), options.proxy, current); routed != CURLE_OK) {
      loop.end = LoopEnd::Setup;
      loop.detail = curl_easy_strerror(routed);
      break;
    }
    const auto startWatch = [&transfer] { transfer.watch.start(ReceiveWatch::Clock::now()); };
    if (pool != nullptr) {
      loop = runOnPool(*pool, current, curl.get(), limits.stop, transfer.watch, {}, startWatch);
    } else {
      startWatch();
      loop = runTransferLoop(ownMulti.get(), curl.get(), limits.stop, transfer.watch);
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    char* next = nullptr;
    if (loop.end != LoopEnd::Finished || loop.result != CURLE_OK ||
        curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) {
      break;
    }
    if (hop == limits.maxRedirects) {
      loop.result = CURLE_TOO_MANY_REDIRECTS;
      break;
    }
    // libcurl resolved the Location against the page; a relative one keeps
    // the page's credentials, one naming another host carries none. Its
    // target is left to libcurl, as the site wrote it.
    current = next;
    curl_easy_setopt(curl.get(), CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_REQUEST_TARGET, nullptr);
    transfer.body.clear();  // the redirect's own body is no part of the page
  }

  switch (loop.end) {
    case LoopEnd::Finished:
      result.error = classify(loop.result, transfer);
      if (loop.result != CURLE_OK) result.detail = curlError[0] != '\0' ? curlError : curl_easy_strerror(loop.result);
      break;
    case LoopEnd::Stopped:
      result.error = FetchError::Stopped;
      result.detail = "a stop was requested";
      break;
    case LoopEnd::ReceiveTimeout:
      result.error = FetchError::Read;
      result.detail = transfer.watch.reason(loop.verdict);
      break;
    case LoopEnd::Setup:
      result.error = FetchError::Other;
      result.detail = loop.detail;
      break;
  }

  // Only a complete body, or the part that came before a read error, is
  // handed on; the rest is released here, so an oversized page is not kept.
  if (result.error == FetchError::Ok || result.error == FetchError::Read) {
    result.body = std::move(transfer.body);
  }
  return result;
}

}  // namespace sfx
