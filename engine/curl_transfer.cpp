// The engine's transfer, its entry point and what arrives: the response
// headers and the data handed over by libcurl, and the verdict on the
// response once libcurl is done. The option setup and the loop are in
// file_transfer_setup.cpp and file_transfer_loop.cpp.
#include "engine/curl_transfer.h"

#include <algorithm>

#include "engine/file_transfer.h"
#include "text/ascii.h"

namespace sfx {

TransferReport FileTransfer::finish(CURLcode result) {
  result_ = result;
  if (failure_ != TransferError::Ok) return report(failure_, failureReason_);
  if (result != CURLE_OK) {
    return report(TransferError::Network, errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(result));
  }
  const char* scheme = nullptr;
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_SCHEME, &scheme);
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (scheme != nullptr && startsWithNoCase(scheme, "http") && status != 200 && status != 206) {
    status_ = status;
    return report(TransferError::HttpStatus, "HTTP " + std::to_string(status));
  }
  if (!begun_) {  // no response headers (FTP) and no data: an empty file
    if (!begin()) return report(failure_, failureReason_);
    begunPending_ = false;
    if (onBegun_) onBegun_(totalLength_);
  }
  if (awaitTurn_ && !awaitTurn_()) return report(TransferError::Stopped, "a stop was requested");
  if (const FileResult committed = file_.commit(); committed.error != FileError::Ok) {
    return report(TransferError::File, failureText(committed));
  }
  control_.setFilePath(file_.path());
  noteSaved();
  return report(TransferError::Ok, {});
}

void FileTransfer::fail(TransferError error, std::string reason) {
  if (failure_ != TransferError::Ok) return;
  failure_ = error;
  failureReason_ = std::move(reason);
}

// Called on the final response (or the first data of a protocol without
// headers): the file gets its full length before kCodeBegun is sent.
bool FileTransfer::begin() {
  begun_ = true;
  curl_off_t length = -1;
  if (easy_ && curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  totalLength_ = length >= 0 ? resumeFrom_ + length : -1;
  if (totalLength_ >= 0) {
    if (const FileResult resized = file_.resize(totalLength_); resized.error != FileError::Ok) {
      fail(TransferError::File, failureText(resized));
      return false;
    }
  }
  begunPending_ = true;
  return true;
}

bool FileTransfer::header(std::string_view line) {
  // Also an FTP server's greeting, which comes before any request.
  watch_.received(Clock::now(), static_cast<std::int64_t>(line.size()));
  if (startsWithNoCase(line, "http/")) {
    inHttpResponse_ = true;
    locationSeen_ = false;
    noteValidator(line);
    return true;
  }
  if (!inHttpResponse_) return true;  // an FTP server's reply
  if (startsWithNoCase(line, "location:")) locationSeen_ = true;
  if (line != "\r\n" && line != "\n") {
    noteValidator(line);
    return true;
  }

  inHttpResponse_ = false;
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return true;  // interim: 100 Continue and the like
  if (status >= 300 && status < 400 && status != 304 && locationSeen_) return true;  // libcurl follows it
  return takeResponse(status) && begin();
}

bool FileTransfer::data(const char* bytes, std::size_t size) {
  watch_.received(Clock::now(), static_cast<std::int64_t>(size));
  if (!begun_ && !begin()) return false;
  if (const FileResult written = file_.append(bytes, size); written.error != FileError::Ok) {
    fail(TransferError::File, failureText(written));
    return false;
  }
  control_.addBytes(static_cast<std::int64_t>(size));
  return true;
}

std::size_t FileTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<FileTransfer*>(self)->header({data, size * count}) ? size * count : 0;
  } catch (...) {
    return 0;  // ends the transfer as a write error
  }
}

std::size_t FileTransfer::onData(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<FileTransfer*>(self)->data(data, size * count) ? size * count : 0;
  } catch (...) {
    return 0;
  }
}

// A connection is ready and the request is about to go out: from here on,
// silence and a trickle count against the receive time-out.
int FileTransfer::onPrerequest(void* self, char*, char*, int, int) noexcept {
  static_cast<FileTransfer*>(self)->watch_.start(Clock::now());
  return CURL_PREREQFUNC_OK;
}

const char* toString(TransferError error) {
  switch (error) {
    case TransferError::Ok:
      return "ok";
    case TransferError::Stopped:
      return "stopped";
    case TransferError::BadText:
      return "bad text in the task";
    case TransferError::Setup:
      return "the transfer could not be set up";
    case TransferError::Network:
      return "network error";
    case TransferError::HttpStatus:
      return "the server did not send the file";
    case TransferError::ReceiveTimeout:
      return "receive time-out";
    case TransferError::File:
      return "file error";
  }
  return "unknown transfer error";
}

std::string failureText(const TransferReport& report) {
  return report.error == TransferError::Ok ? std::string{} : toString(report.error) + (": " + report.reason);
}

TransferReport runTransfer(const TaskParam& param, const DownloadUrl& url, const TransferContext& context,
                           TransferControl& control, const BegunRoutine& onBegun, const ClaimTurn& awaitTurn,
                           const Attempt& attempt) {
  return FileTransfer(param, url, context, control, onBegun, awaitTurn, attempt).run();
}

}  // namespace sfx
