// The transfer's part in resuming: the kept part file opened again and the
// rest asked for (Range with If-Range), the answer judged (206 for the asked
// range appends, 200 starts over), the part file's state noted in the record
// while it grows, and kept or removed when the attempt fails.
#include <charconv>
#include <ctime>

#include "engine/file_transfer.h"
#include "platform/encoding.h"
#include "text/ascii.h"

namespace sfx {
namespace {

// How often a growing part file's length is noted in the record: a kill
// loses at most this much of the transfer, at one small write a second.
constexpr std::chrono::seconds kNoteEvery{1};

// The value of a header line "Name: value\r\n", without the spaces around.
std::string_view headerValue(std::string_view line) {
  line.remove_prefix(std::min(line.find(':') + 1, line.size()));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Retry-After in seconds or as an HTTP date.
std::optional<std::chrono::seconds> retryAfterOf(std::string_view value) {
  if (const std::optional<std::int64_t> seconds = number(value)) return std::chrono::seconds(*seconds);
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when < 0) return std::nullopt;
  return std::chrono::seconds(std::max<std::time_t>(when - std::time(nullptr), 0));
}

// "bytes FIRST-LAST/TOTAL": the first byte and the total (-1 for "*").
std::optional<std::pair<std::int64_t, std::int64_t>> contentRangeOf(std::string_view value) {
  if (!startsWithNoCase(value, "bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const std::optional<std::int64_t> first = number(value.substr(0, dash));
  const std::string_view total = value.substr(slash + 1);
  if (!first) return std::nullopt;
  if (total == "*") return std::pair{*first, std::int64_t{-1}};
  const std::optional<std::int64_t> length = number(total);
  if (!length) return std::nullopt;
  return std::pair{*first, *length};
}

// A kept part worth asking the rest for: some bytes, not all, and a
// validator that tells the server's file is still the same one.
bool resumable(const PartialFile& part) {
  return part.bytes > 0 && (part.total < 0 || part.bytes < part.total) &&
         (!part.etag.empty() || !part.lastModified.empty());
}

}  // namespace

bool FileTransfer::recording() const { return context_.record != nullptr && !param_.folderKey.empty(); }

FileResult FileTransfer::openFile(const std::string& target) {
  if (attempt_.resume && !url_.isFtp && resumable(*attempt_.resume)) {
    // Locked by another transfer, gone or cut: this attempt makes a part of its own.
    if (file_.reopen(target, attempt_.resume->partName, attempt_.resume->bytes).error == FileError::Ok) {
      resumeFrom_ = attempt_.resume->bytes;
      control_.setDoneLength(resumeFrom_);
      return {};
    }
    file_.discard();
  }
  control_.setDoneLength(0);
  return file_.create(target);
}

CURLcode FileTransfer::askForRest() {
  if (resumeFrom_ == 0) return CURLE_OK;
  // CURLOPT_RANGE rather than a resume offset: libcurl then takes a 200
  // answer too, which starts the file over instead of failing.
  rangeText_ = std::to_string(resumeFrom_) + "-";
  const PartialFile& part = *attempt_.resume;
  const std::string ifRange = "If-Range: " + (part.etag.empty() ? part.lastModified : part.etag);
  requestHeaders_.reset(curl_slist_append(nullptr, ifRange.c_str()));
  if (!requestHeaders_) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = curl_easy_setopt(easy_.get(), CURLOPT_RANGE, rangeText_.c_str());
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, requestHeaders_.get());
  return rc;
}

// Each response (a redirect's too) starts with its status line, which
// clears what the one before said.
void FileTransfer::noteValidator(std::string_view line) {
  if (startsWithNoCase(line, "http/")) {
    etag_.clear();
    lastModified_.clear();
    contentRange_.clear();
    retryAfter_.reset();
  } else if (startsWithNoCase(line, "etag:")) {
    etag_ = headerValue(line);
  } else if (startsWithNoCase(line, "last-modified:")) {
    lastModified_ = headerValue(line);
  } else if (startsWithNoCase(line, "content-range:")) {
    contentRange_ = headerValue(line);
  } else if (startsWithNoCase(line, "retry-after:")) {
    retryAfter_ = retryAfterOf(headerValue(line));
  }
}

// The final response: false (with the failure set) when it brings no file.
bool FileTransfer::takeResponse(long status) {
  status_ = status;
  if (status != 200 && status != 206) {
    fail(TransferError::HttpStatus, "HTTP " + std::to_string(status));
    return false;
  }
  if (resumeFrom_ == 0) return true;
  if (status == 200) {  // the server sends the whole: a new file, or no ranges
    resumeFrom_ = 0;
    control_.setDoneLength(0);
    if (const FileResult emptied = file_.restart(); emptied.error != FileError::Ok) {
      fail(TransferError::File, failureText(emptied));
      return false;
    }
    return true;
  }
  const auto range = contentRangeOf(contentRange_);
  if (!range || range->first != resumeFrom_) {
    wrongRange_ = true;
    fail(TransferError::HttpStatus, "HTTP 206 for another range than bytes=" + rangeText_);
    return false;
  }
  return true;
}

std::optional<PartialFile> FileTransfer::partialState() const {
  if (url_.isFtp || file_.partName().empty() || wrongRange_) return std::nullopt;
  PartialFile part{file_.partName(), utf8ToGb18030(file_.targetName()).text, file_.written(), totalLength_, etag_,
                   lastModified_};
  if (!resumable(part)) return std::nullopt;
  return part;
}

void FileTransfer::notePartialIfDue() {
  if (!recording() || !begun_ || file_.written() == notedBytes_) return;
  const Clock::time_point now = Clock::now();
  if (notedBytes_ >= 0 && now - lastNote_ < kNoteEvery) return;
  if (const std::optional<PartialFile> part = partialState()) {
    context_.record->notePartial(param_.url, param_.folderKey, *part);
    notedBytes_ = part->bytes;
    lastNote_ = now;
  }
}

bool FileTransfer::transient(TransferError error) const {
  switch (error) {
    case TransferError::ReceiveTimeout:
      return true;
    case TransferError::Network:
      return result_ == CURLE_OPERATION_TIMEDOUT || result_ == CURLE_RECV_ERROR || result_ == CURLE_SEND_ERROR ||
             result_ == CURLE_PARTIAL_FILE || result_ == CURLE_GOT_NOTHING;
    case TransferError::HttpStatus:
      return wrongRange_ || status_ >= 500 || status_ == 408 || status_ == 429;
    case TransferError::Ok:
    case TransferError::Stopped:
    case TransferError::BadText:
    case TransferError::Setup:
    case TransferError::File:
      return false;
  }
  return false;
}

void FileTransfer::keepOrDiscard(TransferReport& report) {
  report.transient = transient(report.error);
  report.retryAfter = retryAfter_;
  // A file that could not be written (a full disk) is not kept to fill the disk further.
  const std::optional<PartialFile> part =
      report.error != TransferError::File ? partialState() : std::optional<PartialFile>();
  if (part && (recording() || (report.transient && attempt_.mayRetry))) {
    file_.keep();
    if (recording()) context_.record->notePartial(param_.url, param_.folderKey, *part);
    report.partial = part;
    return;
  }
  file_.discard();
  // A resumed part that is gone now is nothing to resume any more.
  if (recording() && attempt_.resume) context_.record->forgetPartial(param_.url, param_.folderKey);
}

void FileTransfer::noteSaved() {
  if (!recording()) return;
  const std::string& path = file_.path();
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  context_.record->noteSaved(param_.url, param_.folderKey, {utf8ToGb18030(name).text, file_.written()});
  context_.record->forgetPartial(param_.url, param_.folderKey);
}

}  // namespace sfx
