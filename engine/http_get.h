// One HTTP GET of a listing page over libcurl, as the harvest needs it:
// HTTP/2 over TLS where the server offers it, else HTTP/1.1 with keep-alive;
// a fixed User-Agent and "Accept: */*", no proxy
// of any kind (environment variables included), certificates verified,
// redirects followed, the body returned whatever the status code; a site's
// profile may give the User-Agent and a proxy (RequestOptions). Given a
// pool, its cookie jar is sent from and kept in. Given a
// ConnectionPool, the fetch waits at its host gate and uses (and leaves) a
// kept connection; without one it opens and closes a connection of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/receive_watch.h"
#include "engine/redirects.h"
#include "engine/request_route.h"
#include "engine/transfer_control.h"

namespace sfx {

enum class FetchError {
  Ok = 0,
  BadUrl,    // empty, unparsable, or a scheme other than http/https
  Resolve,   // the host name could not be resolved
  Connect,   // no connection (refused, unreachable, connect time-out)
  Tls,       // TLS handshake or certificate check failed
  Send,      // the request could not be sent
  Read,      // the body ended early (cut, silent or too slow); `body` holds what arrived
  TooLarge,  // the body passed the page limit; nothing is kept
  TooManyRedirects,
  Stopped,  // ended early through FetchLimits::stop; nothing is kept
  Other,
};

[[nodiscard]] const char* toString(FetchError error);

struct FetchLimits {
  // A host that has not answered the connection in this time is taken as
  // down; a harvest should move on to the next page rather than wait.
  std::chrono::milliseconds connectTimeout{20000};
  // A transfer that receives nothing for this long ends as a read error, so
  // a server that stalls cannot hold the harvest (and the window) forever.
  std::chrono::milliseconds idleTimeout{60000};
  // One that receives fewer bytes than this within an idleTimeout, counted
  // from the answer's first byte, ends the same way (the receive watch's
  // rule, engine/receive_watch.h, which says why).
  std::size_t minBytesPerWindow = kMinBytesPerWindow;
  // A longer chain of redirects is a loop (engine/redirects.h).
  long maxRedirects = kMaxRedirects;
  // A listing page is a few hundred kilobytes; a body larger than this is
  // not a listing page, and is dropped rather than held in memory.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  // Stopped from another thread to end the fetch early: a page nobody waits
  // for any more (a harvest stopped, the window closed) must not hold its
  // thread for up to the idle time-out, nor wait at the host gate of a pool
  // whose connections the downloads hold. The stop wakes the fetch at once.
  // Null: never stopped.
  TransferControl* stop = nullptr;
};

struct FetchResult {
  FetchError error = FetchError::Ok;
  long httpStatus = 0;
  std::string detail;  // curl's error text, for people
  std::string body;    // raw bytes
};

class ConnectionPool;

// `url` is UTF-8, used as given: no percent-encoding is added.
[[nodiscard]] FetchResult httpGet(std::string_view url, const FetchLimits& limits = {}, ConnectionPool* pool = nullptr,
                                  const RequestOptions& options = {});

}  // namespace sfx
