// One transfer of the download engine, run to its end on the calling thread:
// libcurl's multi interface over one easy handle, so that a stop from
// another thread wakes the transfer at once instead of waiting for a
// callback. The data goes to a PartFile; the outcome is returned, never
// thrown.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/download_url.h"
#include "engine/transfer_control.h"
#include "ports/download_record.h"
#include "ports/task_param.h"

namespace sfx {

// Why a transfer did not complete. The reason text says it for people.
enum class TransferError {
  Ok = 0,
  Stopped,         // stopped from outside
  BadText,         // a text of the task record is not valid GB18030
  Setup,           // libcurl refused its handles or an option
  Network,         // libcurl's error: refused, time-out, TLS, cut short, redirects
  HttpStatus,      // the final response was not 200 or 206
  ReceiveTimeout,  // nothing, or under 1 KiB, received in the task's receive time-out
  File,            // the file could not be made, written or named
};

[[nodiscard]] const char* toString(TransferError error);

struct TransferReport {
  TransferError error = TransferError::Ok;
  std::string reason;      // UTF-8, empty when the transfer completed
  std::int64_t bytes = 0;  // bytes in the file
  std::string filePath;    // UTF-8; the final file when completed
  // A failure that may pass if tried again: a time-out, a reset, a short
  // body, a 5xx, 408 or 429 answer.
  bool transient = false;
  std::optional<std::chrono::seconds> retryAfter;  // the server's wish, when it said one
  std::optional<PartialFile> partial;              // the part file kept for the next attempt
};

// For people: what went wrong and the reason, e.g. "receive time-out:
// nothing received for 20000 ms"; empty when the transfer completed.
[[nodiscard]] std::string failureText(const TransferReport& report);

class ConnectionPool;

struct TransferContext {
  ConnectionPool* pool = nullptr;    // the engine's connections, DNS answers and TLS sessions
  std::string caBundleFile;          // empty: the system's certificate store
  TransferRecord* record = nullptr;  // part and saved files, for tasks with a folderKey
};

// What one attempt at a task starts from.
struct Attempt {
  std::optional<PartialFile> resume;  // a kept part file to go on with, if it still can be
  bool mayRetry = false;              // another attempt follows a transient failure
};

// Called on the transfer's thread, outside libcurl's callbacks, once the
// final response is good and the file is in place: the total length in
// bytes, -1 when not announced.
using BegunRoutine = std::function<void(std::int64_t totalLength)>;

// Called on the transfer's thread once the file is complete, before it
// takes its name: returns when the transfer's turn to take one has come,
// true, or when it was stopped meanwhile, false. Empty: at once.
using ClaimTurn = std::function<bool()>;

// Runs the transfer of `param` from `url`. Its connection is given back to
// the pool, and its place at the host gate left, before the file waits for
// its turn to take its name.
// A part file is kept (report.partial) when the attempt fails after some of
// the body arrived with a validator to resume against, and either the task
// is recorded or another attempt follows; else it is removed.
[[nodiscard]] TransferReport runTransfer(const TaskParam& param, const DownloadUrl& url, const TransferContext& context,
                                         TransferControl& control, const BegunRoutine& onBegun,
                                         const ClaimTurn& awaitTurn = {}, const Attempt& attempt = {});

}  // namespace sfx
