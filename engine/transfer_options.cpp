#include "engine/transfer_options.h"

#include <algorithm>

#include "engine/connection_pool.h"
#include "engine/redirects.h"
#include "engine/trusted_roots_option.h"

namespace sfx {
namespace {

// libcurl's own bounds for its receive buffer.
constexpr long kMinReceiveBuffer = 1024;
constexpr long kMaxReceiveBuffer = CURL_MAX_READ_SIZE;
// The least receive buffer without a speed limit: on a fast link every
// receive and every write costs a system call, and the record's 20 KB
// blocks give a third less throughput than this.
constexpr long kFastReceiveBuffer = 128 * 1024;
// Some servers refuse requests that carry no User-Agent at all.
constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; sfx-harvester)";

// The receive buffer: without a speed limit the record's receive block or
// more. With one, libcurl reads a whole buffer and then pauses until the
// average allows the next, so a buffer bigger than a second's worth would
// leave gaps long enough to look like a dead server: the task's own limit,
// or the least share of the batch's total (with 同时下载 at its highest).
long receiveBuffer(const EngineTask& task, std::int64_t batchTotal) {
  std::int64_t slowest = task.speedLimit > 0 ? task.speedLimit : 0;
  if (batchTotal > 0) {
    const std::int64_t leastShare = batchTotal / kMaxConcurrentTransfers;
    slowest = slowest > 0 ? std::min(slowest, leastShare) : leastShare;
  }
  const long size = slowest > 0 ? static_cast<long>(std::min<std::int64_t>(task.receiveBlock, slowest))
                                : std::max<long>(task.receiveBlock, kFastReceiveBuffer);
  return std::clamp(size, kMinReceiveBuffer, kMaxReceiveBuffer);
}

}  // namespace

CURLcode setTransferOptions(CURL* easy, const EngineTask& task, const TransferContext& context, char* errorBuffer) {
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, task.download.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, kDownloadProtocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, kDownloadProtocols);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_NOSIGNAL, 1L);
  // A stop during a slow name lookup must not wait for libcurl's resolver
  // thread to finish it; the thread is left to end on its own.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_SHARE, context.pool->share());
  // HTTP/2 where the server offers it over TLS, HTTP/1.1 otherwise; a
  // transfer waits for a connection that may carry it rather than open one
  // more (engine/shared_multi.h).
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_PIPEWAIT, 1L);
  set(CURLOPT_USERAGENT, task.userAgent.empty() ? kUserAgent : task.userAgent.c_str());
  // The engine's one jar: the cookies of the sites' profiles and those set during the run.
  set(CURLOPT_COOKIEFILE, "");
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(task.connectTimeout.count()));
  set(CURLOPT_BUFFERSIZE, receiveBuffer(task, context.pool->speedShare().total()));
  if (rc == CURLE_OK) rc = applyProxy(easy, task.proxy, task.download.url);
  // A proxy's answer to CONNECT is no part of the file's headers.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Kept on every redirect, as a browser keeps the page the link was on
  // (CURLOPT_AUTOREFERER would put each hop's URL instead).
  if (!task.referer.empty()) set(CURLOPT_REFERER, task.referer.c_str());
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // A store given to the engine comes before the environment's, as the curl
  // tool's --cacert comes before its variables.
  if (!context.caBundleFile.empty()) {
    set(CURLOPT_CAINFO, context.caBundleFile.c_str());
  } else if (rc == CURLE_OK) {
    rc = useTrustedRoots(easy, context.pool->roots());
  }
  if (task.download.isFtp) {
    set(CURLOPT_USERNAME, task.ftpUser.c_str());
    set(CURLOPT_PASSWORD, task.ftpPassword.c_str());
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((task.receiveTimeout.count() + 999) / 1000));
    // A cached FTP connection says QUIT when it is closed and waits for the
    // answer; closed here, that wait is bounded by this task's time-out.
    set(CURLOPT_FORBID_REUSE, 1L);
  }
  return rc;
}

std::int64_t speedLimitOf(std::int64_t taskLimit, std::int64_t share) {
  const std::int64_t limit = taskLimit > 0 ? taskLimit : 0;
  if (share <= 0) return limit;
  return limit > 0 ? std::min(limit, share) : share;
}

}  // namespace sfx
