// One attempt at the rest of one piece of a split file (engine/split_plan.h)
// over libcurl: the request asks for that byte range with If-Range, the
// answer is taken only when it is a 206 for exactly that range of a file of
// the same length, and its body is written at the piece's own offset. A 200
// says the server's file changed (or no longer serves ranges): the attempt
// ends at its headers and the split file starts over. Driven like a
// FileAttempt (engine/file_attempt.h), on a connection lent by the pool.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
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

// Called on the driving thread with each run of bytes written into the piece.
using PieceGrew = std::function<void(std::int64_t bytes)>;

class RangeAttempt {
 public:
  // `piece` as it stands before the attempt; the task's own speed limit is
  // shared among the file's `ranges` ranges.
  RangeAttempt(const EngineTask& task, const TransferContext& context, PartWriter& writer, const PartPiece& piece,
               int ranges, PieceGrew grew);
  // libcurl's handle points at this object.
  RangeAttempt(const RangeAttempt&) = delete;
  RangeAttempt& operator=(const RangeAttempt&) = delete;

  // Makes the easy handle; a Setup report when libcurl refuses it, else Ok.
  [[nodiscard]] TransferReport setUp();
  [[nodiscard]] CURL* easy() const { return easy_.get(); }
  [[nodiscard]] ReceiveWatch& watch() { return watch_; }
  void joinSpeedShare();
  // Between libcurl's rounds: the speed share as it is now.
  void afterRound();
  // How the attempt ended; Ok when the piece is complete.
  [[nodiscard]] TransferReport finish(const LoopResult& loop);
  // The server answered with the whole of a file (200): the split file starts over.
  [[nodiscard]] bool fileChanged() const { return changed_; }

 private:
  CURLcode configure();
  void applySpeedLimit(std::int64_t share);
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int onPrerequest(void* self, char*, char*, int, int) noexcept;
  bool header(std::string_view line);
  bool takeAnswer(long status);
  bool data(const char* bytes, std::size_t size);
  void fail(TransferReport failure);
  [[nodiscard]] bool transient(TransferError error) const;
  [[nodiscard]] TransferReport completed(TransferReport out) const;

  const EngineTask& task_;
  const TransferContext& context_;
  PartWriter& writer_;
  const PartPiece piece_;
  const int ranges_;
  const PieceGrew grew_;
  const std::string range_;  // "FIRST-LAST" of the piece's rest

  CurlPtr<CURL> easy_;
  CurlPtr<curl_slist> requestHeaders_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  ReceiveWatch watch_;
  std::optional<SpeedShare::Member> speedMember_;
  std::int64_t appliedLimit_ = 0;

  ResponseHeaders headers_;
  AnswerLines answerLines_;
  long status_ = 0;
  bool answered_ = false;  // a 206 for exactly the range asked
  bool refused_ = false;   // a 206 for another range
  bool changed_ = false;
  std::int64_t received_ = 0;  // of the piece's rest
  TransferReport failure_;
  CURLcode result_ = CURLE_OK;
};

}  // namespace sfx
