#include "engine/connection_pool.h"

#include <algorithm>
#include <memory>

#include "text/ascii.h"

namespace sfx {
namespace {

// Idle connections kept across all origins: enough for a batch spread over
// a few hosts at the highest host limit, few enough that a list of a
// thousand hosts does not hold a thousand sockets.
constexpr std::size_t kMaxIdleConnections = 32;

// Each handle keeps only the connection of its last transfer; the pool
// decides which handles, so which connections, are kept.
constexpr long kConnectionsPerHandle = 1;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

CURLM* newMulti() {
  CURLM* multi = curl_multi_init();
  if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kConnectionsPerHandle);
  return multi;
}

}  // namespace

std::string originOf(std::string_view url) {
  const std::string text(url);
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return text;
  auto part = [&parsed](CURLUPart which, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, flags) != CURLUE_OK) return std::string();
    std::string copy(value);
    curl_free(value);
    return copy;
  };
  std::string origin = part(CURLUPART_SCHEME, 0) + "://" + part(CURLUPART_HOST, 0);
  std::transform(origin.begin(), origin.end(), origin.begin(), foldAsciiCase);
  return origin + ":" + part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

ConnectionLease::ConnectionLease(ConnectionLease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), origin_(std::move(other.origin_)), multi_(other.multi_) {
  other.multi_ = nullptr;
}

void ConnectionLease::release() {
  if (pool_ == nullptr) return;
  ConnectionPool* pool = std::exchange(pool_, nullptr);
  pool->giveBack(origin_, std::exchange(multi_, nullptr));
}

ConnectionPool::ConnectionPool(int hostLimit) : gate_(hostLimit) {}

ConnectionPool::~ConnectionPool() {
  for (const auto& [origin, multi] : idle_) curl_multi_cleanup(multi);
}

std::optional<ConnectionLease> ConnectionPool::lease(std::string_view url, TransferControl* control) {
  std::string origin = originOf(url);
  if (!gate_.enter(origin, control)) return std::nullopt;
  CURLM* multi = nullptr;
  {
    const std::lock_guard lock(mutex_);
    // The most recent handle of this origin holds the freshest connection.
    const auto found =
        std::find_if(idle_.rbegin(), idle_.rend(), [&](const auto& kept) { return kept.first == origin; });
    if (found != idle_.rend()) {
      multi = found->second;
      idle_.erase(std::next(found).base());
    }
  }
  if (multi == nullptr) multi = newMulti();
  return ConnectionLease(this, std::move(origin), multi);
}

void ConnectionPool::giveBack(const std::string& origin, CURLM* multi) {
  CURLM* dropped = nullptr;
  if (multi != nullptr) {
    const std::lock_guard lock(mutex_);
    idle_.emplace_back(origin, multi);
    // Handles past the host limit would hold more connections to the origin
    // than the gate lets transfers use.
    const auto sameOrigin =
        std::count_if(idle_.begin(), idle_.end(), [&](const auto& kept) { return kept.first == origin; });
    if (sameOrigin > gate_.limit()) {
      const auto oldest =
          std::find_if(idle_.begin(), idle_.end(), [&](const auto& kept) { return kept.first == origin; });
      dropped = oldest->second;
      idle_.erase(oldest);
    } else if (idle_.size() > kMaxIdleConnections) {
      dropped = idle_.front().second;
      idle_.pop_front();
    }
  }
  // Closed outside the lock: closing a TLS connection may write to the peer.
  if (dropped != nullptr) curl_multi_cleanup(dropped);
  gate_.leave(origin);
}

}  // namespace sfx
