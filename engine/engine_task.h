// A task as the engine keeps it from addTask on: the record's texts
// converted once, at the contract's edge, to what libcurl and the file system
// take (UTF-8), beside the few program-text (GB18030) forms the record and
// the reports need, cut from the record's own texts rather than converted
// back. Also what every task of one engine runs with (TransferContext).
#pragma once

#include <chrono>
#include <string>

#include "engine/download_url.h"
#include "engine/request_route.h"
#include "ports/download_record.h"
#include "ports/task_param.h"

namespace sfx {

class ConnectionPool;

struct EngineTask {
  // Program texts, as the record keys its entries.
  std::string url;
  std::string folderKey;  // empty: the task is neither resumed nor recorded
  // Where an earlier fetch of the URL may have left its bytes (TaskParam::earlierFolderKey); empty: nowhere.
  std::string earlierFolderKey;
  DownloadUrl download;  // the URL as libcurl takes it

  // The target: the path the part file is made beside (UTF-8), and the
  // program-text forms of its folder ("" or ending in "/") and name.
  std::string targetPath;
  std::string folderText;
  std::string targetNameText;

  // UTF-8; an empty Referer is none, an empty User-Agent the engine's own.
  std::string ftpUser, ftpPassword, referer, userAgent;
  ProxyRoute proxy;

  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds receiveTimeout{0};
  std::int32_t speedLimit = 0;  // bytes per second, 0 = none
  std::int32_t receiveBlock = 0;
  std::int64_t lengthLimit = -1;  // bytes of the body at most; negative: no limit
  int connectionCount = 1;        // ranges at once for a large file; 1: one connection
  std::int64_t splitThreshold = kSplitThreshold;

  StateRoutine stateRoutine;
  MessageRoutine messageRoutine;
  ReasonRoutine reasonRoutine;

  // Set when a text of the record is not valid GB18030: the task fails with
  // this reason (TransferError::BadText) before anything starts.
  std::string badText;
};

// The engine's task of `param`, whose URL has been found usable as `url`.
[[nodiscard]] EngineTask engineTask(const TaskParam& param, DownloadUrl url);

// The target's file-name component in UTF-8, as the names are ordered
// (engine/name_order.h); empty when the target is not valid GB18030.
[[nodiscard]] std::string targetNameOf(const EngineTask& task);

struct TransferContext {
  ConnectionPool* pool = nullptr;    // the engine's connections, DNS answers, TLS sessions, cookies and speed limit
  std::string caBundleFile;          // empty: the system's certificate store
  TransferRecord* record = nullptr;  // part and saved files, for tasks with a folderKey

  [[nodiscard]] bool records(const EngineTask& task) const { return record != nullptr && !task.folderKey.empty(); }
};

}  // namespace sfx
