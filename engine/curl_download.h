// The download engine over libcurl: one thread per task, events delivered on
// that thread in order with kCodeEnded last. Schemes http, https (certificates
// verified) and ftp, in any letter case. The file is written under a
// temporary name beside the target and renamed to the target, or to the
// first free "name(1).ext", "name(2).ext", ... only once it is complete.
// Objects that share a ConnectionPool reuse each other's connections and
// keep to its host limit; one without a pool has one of its own. Objects
// that share a NameGate take their names in the order their tasks were added.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ports/download.h"
#include "ports/download_record.h"

namespace sfx {

class ConnectionPool;
class NameGate;

struct EngineOptions {
  // A PEM file of certificates trusted instead of the system's store, so
  // tests can reach a server with a self-signed certificate. Empty: the
  // system's store. Nothing else relaxes certificate checks.
  std::string caBundleFile;
  // Where part files and saved files are recorded (for tasks that name
  // their folderKey), so that a later attempt resumes and a re-run skips;
  // null: a stopped or failed task's part file is removed, as without a
  // record nothing could find it again. Must outlive the engine.
  TransferRecord* record = nullptr;
  // Transient failures (time-outs, resets, short bodies, 5xx, 408, 429)
  // are tried again up to this many times, after 1, 2, 4... seconds or the
  // server's Retry-After (at most 60 seconds).
  int retries = 3;
  // How long one of those seconds lasts: tests shorten it.
  std::chrono::milliseconds retrySecond{1000};
};

class CurlDownload final : public Download {
 public:
  explicit CurlDownload(EngineOptions options = {}, std::shared_ptr<NameGate> names = nullptr,
                        std::shared_ptr<ConnectionPool> pool = nullptr);
  ~CurlDownload() override;
  CurlDownload(const CurlDownload&) = delete;
  CurlDownload& operator=(const CurlDownload&) = delete;

  [[nodiscard]] AddTaskResult addTask(const TaskParam& param) override;
  std::int64_t takeSpeed() override;
  std::int64_t doneLength() override;
  std::string localFilePath() override;
  void stopTask() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sfx
