// How many transfers run at once: the range and start value of
// 调节框_同时下载, which sets how many connections the engine opens to one
// server, files and pages together, and so how many files a batch fetches
// at once (and how many listing pages a harvest fetches ahead): one per
// connection over HTTP/1.1, several over HTTP/2.
#pragma once

namespace sfx {

// At least one, or nothing would ever be fetched; at most 16, so that a
// server that is not ours to strain never sees more from one user.
inline constexpr int kMinConcurrentTransfers = 1;
inline constexpr int kMaxConcurrentTransfers = 16;
// Download tools commonly default to 3 to 5 at once; more would strain a
// small site without making a batch much faster.
inline constexpr int kDefaultConcurrentTransfers = 4;

// Over HTTP/2 one connection carries several transfers at once (streams),
// each file or page a stream; the server's own limit (its SETTINGS, 100 to
// 128 in common servers, which a browser fills with a page of images) bounds
// it further. 50 is what `curl -Z` runs at once by default: half of what
// servers allow a browser on one connection, and enough that one connection
// hides a distant server's round trip (a second connection opened mid-batch
// costs more than it brings: measured by bench/http2_bench.cpp).
inline constexpr int kStreamsPerConnection = 50;
// The most transfers in flight at once, whatever 同时下载 and the streams
// allow: each holds a thread and an open part file, well within the 1024
// files a process may open by default. A batch needs as many download objects.
inline constexpr int kMaxTransfersInFlight = 256;

}  // namespace sfx
