// The bytes an earlier fetch of a task's URL left in another folder, such as
// the audition's cache (TaskParam::earlierFolderKey), as the record knows
// them: the file it saved there while it is still whole at its recorded
// size, or else its part when that can be resumed. A task with no part of
// its own starts from a copy of them (engine/part_writer.h), so a sound
// heard before it is downloaded is fetched once.
#pragma once

#include <optional>
#include <string>

#include "engine/engine_task.h"
#include "ports/download_record.h"

namespace sfx {

struct EarlierBytes {
  std::string path;  // UTF-8: the file that holds them from its first byte
  // What the copy keeps, without a part name yet: its bytes, the whole
  // file's length and the validators a resume asks with. A whole file has
  // its length as both bytes and total, and needs no validator.
  PartialFile part;
};

// None when the task names no earlier folder, there is no record, or the
// record knows no usable bytes there.
[[nodiscard]] std::optional<EarlierBytes> earlierBytesOf(const EngineTask& task, TransferRecord* record);

}  // namespace sfx
