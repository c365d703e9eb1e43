// The program's download engine over libcurl: makes the download objects,
// which take the names of their files in the order their tasks were added.
// For now each object runs its tasks on threads and handles of its own;
// the connection limit is not yet applied.
#pragma once

#include <memory>

#include "platform/curl_download.h"
#include "platform/name_gate.h"
#include "queue/download.h"

namespace sfx {

class CurlEngine final : public DownloadEngine {
 public:
  explicit CurlEngine(EngineOptions options = {}) : options_(std::move(options)) {}

  [[nodiscard]] std::unique_ptr<Download> makeDownload() override {
    return std::make_unique<CurlDownload>(options_, names_);
  }
  void setHostConnectionLimit(int) override {}

 private:
  const EngineOptions options_;
  const std::shared_ptr<NameGate> names_ = std::make_shared<NameGate>();
};

}  // namespace sfx
