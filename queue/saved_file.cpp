/*
 * Decides whether a row's sound already lies on disk. savedSoundOfRow first takes the path the row
 * itself names, then the record's entry for its URL in the save folder. That entry counts only
 * while the file exists at the recorded size.
 */
#include "queue/saved_file.h"

#include <optional>

#include "platform/encoding.h"
#include "platform/file_system.h"

namespace sfx {

std::optional<SavedFile> stillSaved(TransferRecord& record, std::string_view url, const std::string& folderKey) {
  std::optional<SavedFile> saved = record.savedFile(url, folderKey);
  // A missing file and one of another size both fail the size comparison.
  if (!saved || fileSize(gb18030ToUtf8(folderKey + "/" + saved->fileName).text) != saved->size) return std::nullopt;
  return saved;
}

std::string rowSavedFile(Toolkit& ui, int row) {
  std::string path = ui.rowFilePath(row);
  if (path.empty() || fileSize(gb18030ToUtf8(path).text) < 0) return {};
  return path;
}

RowSound savedSoundOfRow(Toolkit& ui, TransferRecord* record, std::string_view saveFolder, int row) {
  if (std::string own = rowSavedFile(ui, row); !own.empty()) return {std::move(own), false};
  // Set when the row named a file that rowSavedFile rejected, so the caller can tell the sound is
  // fetched again.
  const bool gone = !ui.rowFilePath(row).empty();
  if (record == nullptr || saveFolder.empty()) return {{}, gone};
  const std::string folder = folderKey(saveFolder);
  const std::optional<SavedFile> saved = stillSaved(*record, ui.cellText(row, kColumnUrl), folder);
  if (!saved) return {{}, gone};
  return {folder + "/" + saved->fileName, false};
}

}  // namespace sfx
