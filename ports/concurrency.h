// How many transfers run at once: the range and start value of
// 调节框_同时下载, which sets both how many files a batch fetches at once
// (and how many listing pages a harvest fetches ahead) and how many
// connections the engine opens to one server, files and pages together.
#pragma once

namespace sfx {

// At least one, or nothing would ever be fetched; at most 16, so that a
// server that is not ours to strain never sees more from one user.
inline constexpr int kMinConcurrentTransfers = 1;
inline constexpr int kMaxConcurrentTransfers = 16;
// Download tools commonly default to 3 to 5 at once; more would strain a
// small site without making a batch much faster.
inline constexpr int kDefaultConcurrentTransfers = 4;

}  // namespace sfx
