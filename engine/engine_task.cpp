/*
 * Builds the engine's task from a record's TaskParam. It copies the keys and numbers, clamps the
 * connection count, and splits the local path into folder and name in program text. Each non-empty
 * text headed for libcurl or the file system is converted to UTF-8. The first failed conversion
 * stops the build, leaving badText set and later texts unset.
 */
#include "engine/engine_task.h"

#include <algorithm>

#include "platform/encoding.h"
#include "ports/concurrency.h"

namespace sfx {
namespace {

// The record's time-outs when it holds none (0 or less): its own default.
std::chrono::milliseconds timeoutOf(std::int32_t ms) {
  return std::chrono::milliseconds(ms > 0 ? ms : kTransferTimeoutMs);
}

}  // namespace

EngineTask engineTask(const TaskParam& param, DownloadUrl url) {
  EngineTask task;
  task.url = param.url;
  task.folderKey = param.folderKey;
  task.earlierFolderKey = param.earlierFolderKey;
  task.download = std::move(url);
  // No byte of a GB18030 character but "/" itself is 0x2F, so the program
  // text splits where its UTF-8 form does.
  const std::size_t slash = param.localFile.rfind('/');
  // For example, "music/a.mp3" gives the folder "music/", with its slash kept, and the name
  // "a.mp3". A path without a slash has an empty folder and is itself the name.
  task.folderText = slash == std::string::npos ? std::string{} : param.localFile.substr(0, slash + 1);
  task.targetNameText = slash == std::string::npos ? param.localFile : param.localFile.substr(slash + 1);
  task.connectTimeout = timeoutOf(param.connectTimeout);
  task.receiveTimeout = timeoutOf(param.receiveTimeout);
  task.speedLimit = param.speedLimit;
  task.receiveBlock = param.receiveBlock;
  task.lengthLimit = param.lengthLimit;
  // A count of 0 or less becomes 1; a count above the engine's limit becomes that limit.
  task.connectionCount = std::clamp<int>(param.connectionCount, 1, kMaxConcurrentTransfers);
  task.splitThreshold = param.splitThreshold;
  task.stateRoutine = param.stateRoutine;
  task.messageRoutine = param.messageRoutine;
  task.reasonRoutine = param.reasonRoutine;

  if (param.systemProxy) task.proxy.kind = ProxyRoute::Kind::System;
  // A null source is skipped like an empty one. This covers an absent optional, and a proxy server
  // when the system proxy is chosen.
  const struct {
    const char* name;
    const std::string* from;
    std::string* to;
  } texts[] = {
      {"target path", &param.localFile, &task.targetPath},
      {"FTP user", &param.ftpUser, &task.ftpUser},
      {"FTP password", &param.ftpPassword, &task.ftpPassword},
      {"proxy", param.proxyServer && !param.systemProxy ? &*param.proxyServer : nullptr, &task.proxy.url},
      {"proxy user", &param.proxyUser, &task.proxy.user},
      {"proxy password", &param.proxyPassword, &task.proxy.password},
      {"Referer", param.refererValue ? &*param.refererValue : nullptr, &task.referer},
      {"User-Agent", &param.userAgent, &task.userAgent},
  };
  for (const auto& text : texts) {
    if (text.from == nullptr || text.from->empty()) continue;
    ConvertResult converted = gb18030ToUtf8(*text.from);
    if (converted.error != ConvertError::Ok) {
      task.badText = std::string("the ") + text.name + " is not valid GB18030";
      return task;
    }
    *text.to = std::move(converted.text);
  }
  // With systemProxy, the proxy text was skipped, so the kind stays System.
  if (!task.proxy.url.empty()) task.proxy.kind = ProxyRoute::Kind::Given;
  return task;
}

std::string targetNameOf(const EngineTask& task) {
  const std::size_t slash = task.targetPath.rfind('/');
  return slash == std::string::npos ? task.targetPath : task.targetPath.substr(slash + 1);
}

}  // namespace sfx
