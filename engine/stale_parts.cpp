/*
 * Works out which part files of a folder to keep from the record's entries for the kept URLs,
 * converts the folder key from GB18030 to UTF-8, and removes the folder's other part files that no
 * transfer holds.
 */
#include "engine/stale_parts.h"

#include "platform/encoding.h"
#include "platform/part_file.h"

namespace sfx {

void removeUnwantedParts(TransferRecord* record, std::string_view folderKey, const std::vector<std::string>& keepUrls) {
  std::vector<std::string> keep;
  if (record != nullptr) {
    for (const std::string& url : keepUrls) {
      if (const std::optional<PartialFile> part = record->partialFile(url, folderKey)) keep.push_back(part->partName);
    }
  }
  const ConvertResult folder = gb18030ToUtf8(folderKey);
  // A folder key that fails to convert, or converts to nothing, removes no file at all.
  if (folder.error != ConvertError::Ok || folder.text.empty()) return;
  removeUnheldParts(folder.text, keep);
}

}  // namespace sfx
