/*
 * Tracks each row of one batch as pending, running or ended. takeNext hands rows out in list order
 * and passes over any row already ended. giveBack undoes only the latest hand-out, and markEnded
 * counts each end toward finished().
 */
#include "queue/batch.h"

#include <utility>

namespace sfx {

Batch::Batch(int id, std::vector<RowKey> rows, std::string folder, std::string folderKey)
    : id_(id), rows_(std::move(rows)), folder_(std::move(folder)), folderKey_(std::move(folderKey)) {
  states_.reserve(rows_.size());
  for (const RowKey row : rows_) states_.emplace(row, RowState::Pending);
}

std::optional<RowKey> Batch::takeNext() {
  while (next_ < rows_.size()) {
    const RowKey row = rows_[next_++];
    RowState& state = states_[row];
    if (state != RowState::Pending) continue;
    state = RowState::Running;
    return row;
  }
  return std::nullopt;
}

void Batch::giveBack(RowKey row) {
  // Only the row that takeNext just returned is put back, and any other key is ignored. For
  // example, with rows A and B, taking A makes next_ 1; giveBack(B) does nothing, while
  // giveBack(A) makes it 0 again.
  if (next_ == 0 || rows_[next_ - 1] != row) return;
  states_[row] = RowState::Pending;
  --next_;
}

bool Batch::markEnded(RowKey row) {
  const auto found = states_.find(row);
  // A second end of the same row returns false, so ended_ counts each row once.
  if (found == states_.end() || found->second == RowState::Ended) return false;
  found->second = RowState::Ended;
  ++ended_;
  return true;
}

}  // namespace sfx
