// The engine's transfer of one file, shared by the files that make it up:
// file_transfer_setup.cpp turns the task record into libcurl's options,
// file_transfer_loop.cpp runs libcurl's multi loop and watches the server,
// curl_transfer.cpp handles what arrives and judges the outcome. Only
// runTransfer (curl_transfer.h) uses it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/curl_transfer.h"
#include "engine/receive_watch.h"
#include "platform/part_file.h"

namespace sfx {

// The record's time-outs when it holds none (0 or less): its start-up value.
inline constexpr std::int32_t kDefaultTimeoutMs = 20000;

[[nodiscard]] inline std::int32_t orDefault(std::int32_t timeoutMs) {
  return timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
}

// A transfer that receives fewer bytes than this within one receive time-out
// ends as if nothing had come: a server that sends a byte a second is never
// silent for the time-out, yet would hold the batch for days on one file.
inline constexpr std::int64_t kMinBytesPerWindow = 1024;

class FileTransfer {
 public:
  FileTransfer(const TaskParam& param, const DownloadUrl& url, const TransferContext& context, TransferControl& control,
               const BegunRoutine& onBegun, const ClaimTurn& awaitTurn, const Attempt& attempt)
      : attempt_(attempt),
        param_(param),
        url_(url),
        context_(context),
        control_(control),
        onBegun_(onBegun),
        awaitTurn_(awaitTurn),
        receiveTimeout_(orDefault(param.receiveTimeout)),
        watch_({receiveTimeout_, kMinBytesPerWindow}) {}

  TransferReport run();

 private:
  using Clock = ReceiveWatch::Clock;
  struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  struct Texts {  // the record's texts as libcurl takes them
    std::string target, ftpUser, ftpPassword, proxy, referer;
  };

  // file_transfer_setup.cpp
  std::variant<Texts, const char*> convertTexts();
  CURLcode configure(const Texts& texts);

  // file_transfer_loop.cpp
  TransferReport transfer();
  TransferReport report(TransferError error, std::string reason);

  // file_transfer_resume.cpp
  FileResult openFile(const std::string& target);
  CURLcode askForRest();
  void noteValidator(std::string_view line);
  bool takeResponse(long status);
  [[nodiscard]] bool recording() const;
  [[nodiscard]] std::optional<PartialFile> partialState() const;
  [[nodiscard]] bool transient(TransferError error) const;
  void notePartialIfDue();
  void keepOrDiscard(TransferReport& report);
  void noteSaved();

  // curl_transfer.cpp
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int onPrerequest(void* self, char*, char*, int, int) noexcept;
  bool header(std::string_view line);
  bool data(const char* bytes, std::size_t size);
  bool begin();
  void fail(TransferError error, std::string reason);
  TransferReport finish(CURLcode result);

  const Attempt& attempt_;
  const TaskParam& param_;
  const DownloadUrl& url_;
  const TransferContext& context_;
  TransferControl& control_;
  const BegunRoutine& onBegun_;
  const ClaimTurn& awaitTurn_;
  const std::chrono::milliseconds receiveTimeout_;

  std::unique_ptr<CURL, EasyDeleter> easy_;
  PartFile file_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  ReceiveWatch watch_;  // started once a request is under way (or an FTP server greets)
  bool inHttpResponse_ = false;
  bool locationSeen_ = false;
  bool begun_ = false;
  bool begunPending_ = false;  // kCodeBegun is due once libcurl has returned
  std::int64_t totalLength_ = -1;
  TransferError failure_ = TransferError::Ok;  // the first failure a callback met
  std::string failureReason_;

  // Resuming: the bytes asked for with a Range (0: the whole file), and
  // what the final response said about itself.
  std::int64_t resumeFrom_ = 0;
  std::string rangeText_;
  std::unique_ptr<curl_slist, SlistDeleter> requestHeaders_;
  std::string etag_, lastModified_, contentRange_;
  std::optional<std::chrono::seconds> retryAfter_;
  long status_ = 0;
  CURLcode result_ = CURLE_OK;
  bool wrongRange_ = false;  // a 206 for a range not asked: the part cannot be trusted
  Clock::time_point lastNote_{};
  std::int64_t notedBytes_ = -1;
};

}  // namespace sfx
