// The program's download engine over libcurl: makes the download objects,
// which take the names of their files in the order their tasks were added.
// Each object runs its task on a thread of its own; all share the engine's
// connections, its host limit and pace, its cookie jar and its speed limit
// (ConnectionPool), which page fetches may use too.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/connection_pool.h"
#include "engine/curl_download.h"
#include "engine/name_gate.h"
#include "engine/stale_parts.h"
#include "ports/download.h"

namespace sfx {

class CurlEngine final : public DownloadEngine {
 public:
  explicit CurlEngine(EngineOptions options = {}) : options_(std::move(options)) {}

  [[nodiscard]] std::unique_ptr<Download> makeDownload() override {
    return std::make_unique<CurlDownload>(options_, names_, connections_);
  }
  void setHostConnectionLimit(int connections) override { connections_->setHostLimit(connections); }
  [[nodiscard]] int transfersAtOnce(std::string_view url, int connections) const override;
  void removeStaleParts(std::string_view folderKey, const std::vector<std::string>& keepUrls) override {
    removeUnwantedParts(options_.record, folderKey, keepUrls);
  }
  void trimFolder(std::string_view folderKey, std::int64_t maxBytes,
                  const std::vector<std::string>& keepNames) override;
  void useSiteProfile(const SiteProfile& profile) override;
  void setTotalSpeedLimit(std::int64_t bytesPerSecond) override { connections_->speedShare().setTotal(bytesPerSecond); }

  // For page fetches that are to share the engine's connections and limit.
  [[nodiscard]] ConnectionPool& connections() const { return *connections_; }

 private:
  const EngineOptions options_;
  const std::shared_ptr<NameGate> names_ = std::make_shared<NameGate>();
  const std::shared_ptr<ConnectionPool> connections_ = std::make_shared<ConnectionPool>();
  std::mutex cookiesMutex_;
  // Host -> the cookie lines (UTF-8) its profile put into the jar.
  std::map<std::string, std::vector<std::string>> loadedCookies_;
};

}  // namespace sfx
