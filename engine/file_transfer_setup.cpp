// The task record turned into libcurl's options for one transfer.
#include <algorithm>

#include "engine/connection_pool.h"
#include "engine/file_transfer.h"
#include "platform/encoding.h"

namespace sfx {
namespace {

// Enough for any sane chain of mirrors; a loop ends as an error.
constexpr long kMaxRedirects = 10;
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
// leave gaps long enough to look like a dead server.
long receiveBuffer(const TaskParam& param) {
  const long size = param.speedLimit > 0 ? std::min<long>(param.receiveBlock, param.speedLimit)
                                         : std::max<long>(param.receiveBlock, kFastReceiveBuffer);
  return std::clamp(size, kMinReceiveBuffer, kMaxReceiveBuffer);
}

}  // namespace

// The record's texts in UTF-8, or the name of the first that is not valid GB18030.
std::variant<FileTransfer::Texts, const char*> FileTransfer::convertTexts() {
  Texts texts;
  const struct {
    const char* name;
    const std::string* from;
    std::string* to;
  } members[] = {
      {"target path", &param_.localFile, &texts.target},
      {"FTP user", &param_.ftpUser, &texts.ftpUser},
      {"FTP password", &param_.ftpPassword, &texts.ftpPassword},
      {"proxy", param_.proxyServer ? &*param_.proxyServer : nullptr, &texts.proxy},
      {"Referer", param_.refererValue ? &*param_.refererValue : nullptr, &texts.referer},
  };
  for (const auto& member : members) {
    if (member.from == nullptr || member.from->empty()) continue;
    ConvertResult converted = gb18030ToUtf8(*member.from);
    if (converted.error != ConvertError::Ok) return member.name;
    *member.to = std::move(converted.text);
  }
  return texts;
}

CURLcode FileTransfer::configure(const Texts& texts) {
  CURL* easy = easy_.get();
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, url_.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, kDownloadProtocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, kDownloadProtocols);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_NOSIGNAL, 1L);
  // A stop during a slow name lookup must not wait for libcurl's resolver
  // thread to finish it; the thread is left to end on its own.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_ERRORBUFFER, errorBuffer_);
  set(CURLOPT_SHARE, context_.pool->share());
  // A kept connection serves one transfer at a time: HTTP/1.1, never a
  // multiplexed HTTP/2 one that two threads' transfers would share.
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(orDefault(param_.connectTimeout)));
  set(CURLOPT_BUFFERSIZE, receiveBuffer(param_));
  if (param_.speedLimit > 0) set(CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(param_.speedLimit));
  // An empty proxy also keeps libcurl from taking one from the environment.
  set(CURLOPT_PROXY, texts.proxy.c_str());
  if (!texts.proxy.empty()) set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!texts.referer.empty()) set(CURLOPT_REFERER, texts.referer.c_str());
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!context_.caBundleFile.empty()) set(CURLOPT_CAINFO, context_.caBundleFile.c_str());
  if (url_.isFtp) {
    set(CURLOPT_USERNAME, texts.ftpUser.c_str());
    set(CURLOPT_PASSWORD, texts.ftpPassword.c_str());
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((receiveTimeout_.count() + 999) / 1000));
    // A cached FTP connection says QUIT when it is closed and waits for the
    // answer; closed here, that wait is bounded by this task's time-out.
    set(CURLOPT_FORBID_REUSE, 1L);
  }
  set(CURLOPT_HEADERFUNCTION, &FileTransfer::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &FileTransfer::onData);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &FileTransfer::onPrerequest);
  set(CURLOPT_PREREQDATA, this);
  return rc;
}

}  // namespace sfx
