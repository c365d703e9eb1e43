#include "queue/saved_file.h"

#include <optional>

#include "platform/encoding.h"
#include "platform/file_system.h"

namespace sfx {

std::string rowSavedFile(Toolkit& ui, int row) {
  std::string path = ui.rowFilePath(row);
  if (path.empty() || fileSize(gb18030ToUtf8(path).text) < 0) return {};
  return path;
}

RowSound savedSoundOfRow(Toolkit& ui, TransferRecord* record, std::string_view saveFolder, int row) {
  if (std::string own = rowSavedFile(ui, row); !own.empty()) return {std::move(own), false};
  const bool gone = !ui.rowFilePath(row).empty();
  if (record == nullptr || saveFolder.empty()) return {{}, gone};
  const std::string folder = folderKey(saveFolder);
  const std::optional<SavedFile> saved = record->savedFile(ui.cellText(row, kColumnUrl), folder);
  if (!saved) return {{}, gone};
  std::string path = folder + "/" + saved->fileName;
  if (fileSize(gb18030ToUtf8(path).text) != saved->size) return {{}, gone};
  return {std::move(path), false};
}

}  // namespace sfx
