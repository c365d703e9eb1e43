// One attempt at a task's file over libcurl: the easy handle set up from the
// task (with Range and If-Range when the write path goes on from a kept
// part), the response read as it arrives (the resume plan applied to the
// final answer, the body handed to the write path) and the outcome
// classified into a TransferReport. It runs no loop of its own: whoever
// drives it adds easy() to a multi handle, calls afterRound() between
// libcurl's rounds (deliverBegun() on the task's own thread when it asks)
// and finish() once the loop has ended, so its thread may drive it on a
// lent connection (engine/transfer_retry.cpp) as well as another task's
// thread drive it with others on a shared handle (engine/shared_multi.h).
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/attempt_answer.h"
#include "engine/curl_handles.h"
#include "engine/engine_task.h"
#include "engine/part_writer.h"
#include "engine/receive_watch.h"
#include "engine/resume_plan.h"
#include "engine/speed_share.h"
#include "engine/transfer_loop.h"
#include "engine/transfer_report.h"

namespace sfx {

class FileAttempt {
 public:
  // The writer is open for this attempt (PartWriter::open).
  FileAttempt(const EngineTask& task, const TransferContext& context, PartWriter& writer, const BegunRoutine& onBegun)
      : task_(task),
        context_(context),
        writer_(writer),
        onBegun_(onBegun),
        watch_({task.receiveTimeout, kMinBytesPerWindow}) {}
  // libcurl's handle points at this object.
  FileAttempt(const FileAttempt&) = delete;
  FileAttempt& operator=(const FileAttempt&) = delete;

  // Makes the easy handle; a report of the Setup error when libcurl refuses
  // it or an option, else an Ok one.
  [[nodiscard]] TransferReport setUp();
  [[nodiscard]] CURL* easy() const { return easy_.get(); }
  // Started once the request is under way (or an FTP server greets).
  [[nodiscard]] ReceiveWatch& watch() { return watch_; }

  // Once the host gate has let the attempt in: from here on it takes its
  // share of the batch's speed limit.
  void joinSpeedShare();
  // Between libcurl's rounds, outside its callbacks, on the thread driving
  // the handle: the part's note; the speed share as the transfers under way
  // have it now. True once, when kCodeBegun is due.
  [[nodiscard]] bool afterRound();
  // On the task's own thread: kCodeBegun, once the final answer is good and
  // the file has its length.
  void deliverBegun();
  // How the attempt ended, once the driver's loop is over; Ok when the whole
  // body is in the part file, which is then still to be saved, or when the
  // file is to be split (splitStart()).
  [[nodiscard]] TransferReport finish(const LoopResult& loop);
  // Set when the answer offered the file for splitting: the attempt ended
  // at its headers, before a byte of the body was written.
  [[nodiscard]] const std::optional<SplitStart>& splitStart() const { return split_; }

 private:
  using Clock = ReceiveWatch::Clock;

  CURLcode configure();
  CURLcode setRequest();
  // The task's own limit or its share of the batch's, the lower; 0: none.
  CURLcode applySpeedLimit(std::int64_t share);

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int onPrerequest(void* self, char*, char*, int, int) noexcept;
  bool header(std::string_view line);
  bool data(const char* bytes, std::size_t size);
  bool takeAnswer(long status);
  // True (with splitStart() set) when the whole file's answer lets it be split.
  bool offersSplit(long status);
  // False (with the failure set) when a body of `length` bytes is past the task's limit.
  bool withinLimit(std::int64_t length);
  bool begin();
  void fail(TransferReport failure);
  [[nodiscard]] bool transient(TransferError error) const;
  // `out` with what this attempt knows: its bytes, and whether and when a failure may be tried again.
  [[nodiscard]] TransferReport completed(TransferReport out) const;

  const EngineTask& task_;
  const TransferContext& context_;
  PartWriter& writer_;
  const BegunRoutine& onBegun_;

  CurlPtr<CURL> easy_;
  CurlPtr<curl_slist> requestHeaders_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  RangeAsk asked_;
  std::string rangeText_;  // "FIRST-" as libcurl's Range option takes it
  ReceiveWatch watch_;
  std::optional<SpeedShare::Member> speedMember_;  // while under way
  std::int64_t appliedLimit_ = 0;                  // as libcurl has it; 0: none

  // The responses as they arrive.
  ResponseHeaders headers_;
  AnswerLines answerLines_;
  long status_ = 0;
  ResumePlan plan_{ResumeAction::StartOver, 0};  // of the final answer; FTP always starts over
  bool answered_ = false;                        // the final answer brings the file (or says the part holds it)
  bool refused_ = false;                         // a 206 for another range than asked
  std::optional<SplitStart> split_;

  bool begun_ = false;
  bool begunPending_ = false;  // kCodeBegun is due once libcurl has returned
  bool begunAsked_ = false;    // afterRound() has said so; the driving thread's
  std::int64_t totalLength_ = -1;
  TransferReport failure_;  // the first failure a callback met; Ok while none
  CURLcode result_ = CURLE_OK;
};

}  // namespace sfx
