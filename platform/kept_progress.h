// How the record keeps a list row's progress (ports/row_progress.h): as
// numbers, and, in a record of the earlier layout, as the texts the list
// showed. What makes no sense reads as a row that never started.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ports/row_progress.h"

namespace sfx {

// A row's progress as the rows table keeps it.
struct KeptProgress {
  std::int64_t state = 0;   // the RowState's number
  std::int64_t done = -1;   // -1: no amount yet
  std::int64_t total = -1;  // -1: the length is unknown
  std::int64_t rate = 0;
  std::int64_t reason = 0;  // the ReasonCode's number
  std::int64_t reasonNumber = 0;
  std::string reasonDetail;
};

[[nodiscard]] KeptProgress keptProgress(const RowProgress& progress);
// RowProgress{} for numbers that keptProgress never gives; a reason code it
// does not know (a later program's) is dropped and the rest kept.
[[nodiscard]] RowProgress progressOfKept(const KeptProgress& kept);

// The progress a row of the earlier layout showed, from its 下载进度 and
// 下载状态 texts: the state's word through the word table, the percentage
// as an amount that shows it again ("37.50%", "12.5%"), "-" as an unknown
// length. The rate is not read back: a restored row is never under way.
// RowProgress{} for a text the list never showed.
[[nodiscard]] RowProgress progressOfShownTexts(std::string_view progress, std::string_view state);

}  // namespace sfx
