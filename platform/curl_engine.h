// The program's download engine over libcurl: makes the download objects.
// For now each object runs its tasks on threads and handles of its own;
// the connection limit is not yet applied.
#pragma once

#include <memory>

#include "platform/curl_download.h"
#include "queue/download.h"

namespace sfx {

class CurlEngine final : public DownloadEngine {
 public:
  explicit CurlEngine(EngineOptions options = {}) : options_(std::move(options)) {}

  [[nodiscard]] std::unique_ptr<Download> makeDownload() override {
    return std::make_unique<CurlDownload>(options_);
  }
  void setHostConnectionLimit(int) override {}

 private:
  const EngineOptions options_;
};

}  // namespace sfx
