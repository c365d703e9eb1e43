#include "engine/earlier_bytes.h"

#include <utility>

#include "engine/resume_plan.h"
#include "platform/encoding.h"
#include "platform/file_system.h"

namespace sfx {
namespace {

// The file `name` of the folder the record names `folderKey`, in UTF-8; empty when it does not convert.
std::string pathIn(const std::string& folderKey, const std::string& name) {
  ConvertResult path = gb18030ToUtf8(folderKey + "/" + name);
  return path.error == ConvertError::Ok ? std::move(path.text) : std::string();
}

}  // namespace

std::optional<EarlierBytes> earlierBytesOf(const EngineTask& task, TransferRecord* record) {
  if (record == nullptr || task.earlierFolderKey.empty()) return std::nullopt;
  const std::string& folder = task.earlierFolderKey;
  // A saved file that changed size since is no longer the one fetched.
  if (const std::optional<SavedFile> saved = record->savedFile(task.url, folder)) {
    std::string path = pathIn(folder, saved->fileName);
    if (!path.empty() && fileSize(path) == saved->size) {
      return EarlierBytes{std::move(path), {{}, task.targetNameText, saved->size, saved->size, {}, {}}};
    }
  }
  // FTP never resumes; a part without validators cannot be told from a changed file.
  std::optional<PartialFile> part = record->partialFile(task.url, folder);
  if (task.download.isFtp || !part || !resumable(*part)) return std::nullopt;
  std::string path = pathIn(folder, part->partName);
  if (path.empty() || fileSize(path) < part->bytes) return std::nullopt;
  part->partName.clear();
  part->targetName = task.targetNameText;
  return EarlierBytes{std::move(path), std::move(*part)};
}

}  // namespace sfx
