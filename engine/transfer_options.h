// The options every request for a task's file sets on its easy handle, the
// whole file's (engine/file_attempt.h) and each range's of a split file
// (engine/range_attempt.h) alike: the URL and its protocols, redirects, the
// engine's connections, cookies and trusted roots, the task's User-Agent,
// Referer, proxy and time-outs, and the receive buffer. The callbacks and
// the speed limit are each attempt's own.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "engine/engine_task.h"

namespace sfx {

// `errorBuffer` (CURL_ERROR_SIZE bytes) receives libcurl's words.
[[nodiscard]] CURLcode setTransferOptions(CURL* easy, const EngineTask& task, const TransferContext& context,
                                          char* errorBuffer);

// The task's own limit or `share` of the batch's, the lower; 0: none.
[[nodiscard]] std::int64_t speedLimitOf(std::int64_t taskLimit, std::int64_t share);

}  // namespace sfx
