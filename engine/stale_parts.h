// Part files no one will resume, removed when a batch for their folder
// starts, so that none is left for good.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/download_record.h"

namespace sfx {

// Removes the part files of the folder `folderKey` (a program text, as the
// record names it) that are not the recorded part of a URL in `keepUrls`
// and that no transfer holds locked. Without a record, every part file no
// one holds is a leftover.
void removeUnwantedParts(TransferRecord* record, std::string_view folderKey, const std::vector<std::string>& keepUrls);

}  // namespace sfx
