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
// 128 in common servers) bounds it further. A browser showing a page of
// sound-effect icons sends a few dozen requests at once on one connection;
// 16 a connection keeps a batch at the default of 4 connections near that
// (64 in flight, which hides a distant server's round trip as well as
// `curl -Z` does), while each connection carries an eighth of what servers
// allow a browser.
inline constexpr int kStreamsPerConnection = 16;
// The most transfers in flight at once: 同时下载 at its highest, every
// connection full. A batch needs as many download objects.
inline constexpr int kMaxTransfersInFlight = kMaxConcurrentTransfers * kStreamsPerConnection;

}  // namespace sfx
