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

// Over TLS the server may offer HTTP/2 (ALPN): the origin's transfers then
// share one handle, whose connections carry several at once.
bool sharesHandle(const std::string& origin) { return origin.rfind("https://", 0) == 0; }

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
    : pool_(std::exchange(other.pool_, nullptr)),
      origin_(std::move(other.origin_)),
      multi_(std::exchange(other.multi_, nullptr)),
      shared_(std::exchange(other.shared_, nullptr)) {}

void ConnectionLease::learnFrom(CURL* easy) const {
  if (pool_ == nullptr || shared_ == nullptr) return;
  // A redirect may have led to another origin, whose answer says nothing of this one.
  const char* effective = nullptr;
  long version = 0;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || effective == nullptr ||
      originOf(effective) != origin_ || curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) != CURLE_OK ||
      version == 0) {
    return;
  }
  pool_->gate_.setMultiplexed(origin_, version >= CURL_HTTP_VERSION_2_0);
}

void ConnectionLease::release() {
  if (pool_ == nullptr) return;
  ConnectionPool* pool = std::exchange(pool_, nullptr);
  pool->giveBack(origin_, std::exchange(multi_, nullptr), std::exchange(shared_, nullptr));
}

ConnectionPool::ConnectionPool(int hostLimit) : gate_(hostLimit) {}

ConnectionPool::~ConnectionPool() {
  for (const Idle& idle : idle_) {
    if (idle.multi != nullptr) curl_multi_cleanup(idle.multi);
  }
}

void ConnectionPool::setHostLimit(int connections) {
  gate_.setLimit(connections);
  const std::lock_guard lock(mutex_);
  for (const auto& [origin, shared] : shared_) shared.multi->setConnections(gate_.limit());
}

int ConnectionPool::transfersAtOnce(std::string_view url, int connections) const {
  return gate_.transfersAtOnce(originOf(url), connections);
}

std::optional<ConnectionLease> ConnectionPool::lease(std::string_view url, TransferControl* control) {
  std::string origin = originOf(url);
  if (!gate_.enter(origin, control)) return std::nullopt;
  if (sharesHandle(origin)) {
    SharedMulti* shared = useShared(origin);
    return ConnectionLease(this, std::move(origin), nullptr, shared);
  }
  CURLM* multi = nullptr;
  {
    const std::lock_guard lock(mutex_);
    // The most recent handle of this origin holds the freshest connection.
    const auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                                    [&](const Idle& kept) { return kept.multi != nullptr && kept.origin == origin; });
    if (found != idle_.rend()) {
      multi = found->multi;
      idle_.erase(std::next(found).base());
    }
  }
  if (multi == nullptr) multi = newMulti();
  return ConnectionLease(this, std::move(origin), multi, nullptr);
}

SharedMulti* ConnectionPool::useShared(const std::string& origin) {
  const std::lock_guard lock(mutex_);
  Shared& entry = shared_[origin];
  if (!entry.multi) {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
      shared_.erase(origin);
      return nullptr;
    }
    entry.multi = std::make_unique<SharedMulti>(multi, gate_.limit());
  }
  if (entry.users++ == 0) {
    std::erase_if(idle_, [&](const Idle& idle) { return idle.multi == nullptr && idle.origin == origin; });
  }
  return entry.multi.get();
}

void ConnectionPool::giveBack(const std::string& origin, CURLM* multi, SharedMulti* shared) {
  std::vector<CURLM*> dropped;
  std::vector<std::unique_ptr<SharedMulti>> droppedShared;
  {
    const std::lock_guard lock(mutex_);
    if (shared != nullptr) {
      if (--shared_[origin].users == 0) idle_.push_back({origin, nullptr});
    } else if (multi != nullptr) {
      idle_.push_back({origin, multi});
    }
    // Handles past the host limit would hold more connections to the origin
    // than the gate lets transfers use.
    const auto lentOfOrigin = [&](const Idle& kept) { return kept.multi != nullptr && kept.origin == origin; };
    if (std::count_if(idle_.begin(), idle_.end(), lentOfOrigin) > gate_.limit()) {
      const auto oldest = std::find_if(idle_.begin(), idle_.end(), lentOfOrigin);
      dropped.push_back(oldest->multi);
      idle_.erase(oldest);
    } else if (idle_.size() > kMaxIdleConnections) {
      dropOldestIdle(dropped, droppedShared);
    }
  }
  // Closed outside the lock: closing a TLS connection may write to the peer.
  for (CURLM* handle : dropped) curl_multi_cleanup(handle);
  droppedShared.clear();
  gate_.leave(origin);
}

void ConnectionPool::dropOldestIdle(std::vector<CURLM*>& lent, std::vector<std::unique_ptr<SharedMulti>>& shared) {
  const Idle oldest = idle_.front();
  idle_.pop_front();
  if (oldest.multi != nullptr) {
    lent.push_back(oldest.multi);
    return;
  }
  const auto found = shared_.find(oldest.origin);
  shared.push_back(std::move(found->second.multi));
  shared_.erase(found);
}

}  // namespace sfx
