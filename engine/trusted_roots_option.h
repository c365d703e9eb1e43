// The roots TLS trusts (platform/trusted_roots.h) as libcurl takes them, for
// the files and the pages alike.
#pragma once

#include <curl/curl.h>

#include "platform/trusted_roots.h"

namespace sfx {

// Has `easy` trust `roots`: their PEM in memory, or libcurl's default when
// they have none. Not for roots with an error: their transfers must not start.
[[nodiscard]] CURLcode useTrustedRoots(CURL* easy, const TrustedRoots& roots);

}  // namespace sfx
