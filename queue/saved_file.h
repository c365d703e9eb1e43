// Whether a row's sound is on disk already, saved by a download: then the
// audition plays that file, and the row menu opens it. A saved file deleted
// since is noticed, so that the sound is fetched again instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ports/download_record.h"
#include "ports/toolkit.h"

namespace sfx {

// The file the record says `url` was saved as in the folder `folderKey`, while
// it is still there at the size recorded: a batch skips such a row and the
// audition plays the file. Gone or changed since, it is fetched again.
[[nodiscard]] std::optional<SavedFile> stillSaved(TransferRecord& record, std::string_view url,
                                                  const std::string& folderKey);

// The file the row names as saved (Toolkit::rowFilePath) while it is still
// there; empty otherwise. A program text.
[[nodiscard]] std::string rowSavedFile(Toolkit& ui, int row);

struct RowSound {
  std::string path;   // the saved file to play (program text); empty when there is none
  bool gone = false;  // the row names a saved file that has been deleted since
};

// The row's own saved file, or else the one the record knows for its URL in
// `saveFolder` (as 编辑框_保存路径 names it) while it is there at its size,
// as a batch would skip it. `record` may be null.
[[nodiscard]] RowSound savedSoundOfRow(Toolkit& ui, TransferRecord* record, std::string_view saveFolder, int row);

}  // namespace sfx
