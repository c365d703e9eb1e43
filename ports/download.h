// The download object: holds at most one task of the engine at a time.
// engine/curl_download.h implements it over libcurl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/concurrency.h"
#include "ports/site_profile.h"
#include "ports/task_param.h"

namespace sfx {

enum class AddTaskResult {
  Accepted = 0,
  Busy,         // the object still holds a task (until its kCodeEnded has returned)
  UnusableUrl,  // empty, no host, or a scheme the engine does not handle
};

class Download {
 public:
  virtual ~Download() = default;  // stops a running task and waits for its thread

  // Copies the record and starts the transfer on a thread of its own.
  [[nodiscard]] virtual AddTaskResult addTask(const TaskParam& param) = 0;
  // Bytes received since the previous call; 0 without a task.
  virtual std::int64_t takeSpeed() = 0;
  // Bytes received so far by the current task; 0 without a task.
  virtual std::int64_t doneLength() = 0;
  // The file the current task is writing (program text); empty without a task.
  virtual std::string localFilePath() = 0;
  // Asks the current task to stop; its kCodeEnded (TransferOutcome::Stopped,
  // or its real outcome when it was ending anyway) follows on its thread.
  // Returns at once; without a task it does nothing.
  virtual void stopTask() = 0;
};

// The engine behind the download objects: they share its connections and
// its threads.
class DownloadEngine {
 public:
  virtual ~DownloadEngine() = default;
  // A new, empty download object of this engine; the engine must outlive it.
  [[nodiscard]] virtual std::unique_ptr<Download> makeDownload() = 0;
  // At most this many connections to one host, files and pages together
  // (kMinConcurrentTransfers..kMaxConcurrentTransfers).
  virtual void setHostConnectionLimit(int connections) = 0;
  // How many transfers may be under way at once to the host of `url`
  // (program text) with `connections` to it: as many, or more where the
  // host carries several on one connection (HTTP/2). A batch starts no row
  // past this.
  [[nodiscard]] virtual int transfersAtOnce(std::string_view /*url*/, int connections) const { return connections; }
  // Removes the part files in the folder named `folderKey` (as the record
  // names it) that no URL of `keepUrls` (program texts) will resume and that
  // no transfer holds, left by a killed run among them. An engine that
  // keeps no part files has none to remove.
  virtual void removeStaleParts(std::string_view /*folderKey*/, const std::vector<std::string>& /*keepUrls*/) {}
  // Keeps the folder named `folderKey` at `maxBytes` or less, its oldest
  // files removed first; never those named in `keepNames` (program texts),
  // nor a part file a transfer holds. An engine that keeps no files has
  // nothing to trim.
  virtual void trimFolder(std::string_view /*folderKey*/, std::int64_t /*maxBytes*/,
                          const std::vector<std::string>& /*keepNames*/) {}
  // What of a site's profile holds for the whole engine, files and pages
  // alike: the pace of its host, and its cookies in the engine's one jar
  // (taking out those the profile held before and holds no more). An engine
  // without these leaves them.
  virtual void useSiteProfile(const SiteProfile& /*profile*/) {}
  // The total speed limit of the transfers under way, shared among them as
  // they start and end, in bytes per second; 0: none.
  virtual void setTotalSpeedLimit(std::int64_t /*bytesPerSecond*/) {}
};

}  // namespace sfx
