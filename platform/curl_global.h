// libcurl's global set-up, shared by the page fetch and the download engine:
// done once, by whichever needs libcurl first, and kept until the program
// ends (curl_global_cleanup is never called, so no thread can find libcurl
// torn down under it).
#pragma once

namespace sfx {

// Thread-safe; false when libcurl could not be set up.
[[nodiscard]] bool curlGlobalReady();

}  // namespace sfx
