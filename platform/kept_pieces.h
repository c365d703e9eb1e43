// How the record keeps the pieces of a split part file
// (ports/download_record.h): as a text of "FIRST-END-DONE" numbers, one
// piece after another separated by ";". Empty for a part of one piece. A
// text that does not read as pieces reads as none, and the writer then does
// not resume the part (engine/split_plan.h checks their shape).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/download_record.h"

namespace sfx {

[[nodiscard]] std::string keptPieces(const std::vector<PartPiece>& pieces);
[[nodiscard]] std::vector<PartPiece> piecesOfKept(std::string_view kept);

}  // namespace sfx
