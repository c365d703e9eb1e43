// What libcurl's result code tells the user, with the system's error number
// behind it (CURLINFO_OS_ERRNO), as a reason code (ports/failure_reason.h).
#pragma once

#include <curl/curl.h>

#include "ports/failure_reason.h"

namespace sfx {

// Network for a code that tells nothing more specific.
[[nodiscard]] ReasonCode networkReason(CURLcode code, long osError);

}  // namespace sfx
