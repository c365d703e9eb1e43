// The rows one Download click fetches: every row of the list at the click,
// in list order, each pending, running or ended. A batch is over when none
// is pending or running; the rows are started strictly in list order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ports/toolkit.h"

namespace sfx {

class Batch {
 public:
  // `folder` is the save folder at the click (a program text): a row
  // started later still goes where the batch was told to put it.
  // `folderKey` names it in the record of saved files.
  Batch(int id, std::vector<RowKey> rows, std::string folder, std::string folderKey);

  [[nodiscard]] int id() const { return id_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }
  [[nodiscard]] const std::string& folderKey() const { return folderKey_; }
  [[nodiscard]] std::size_t size() const { return rows_.size(); }
  // Rows taken so far by takeNext(): the 1-based number of the next is this + 1.
  [[nodiscard]] std::size_t started() const { return next_; }

  // The next pending row in list order, now running; none when all are taken.
  [[nodiscard]] std::optional<RowKey> takeNext();
  // Puts back the row takeNext() has just given: it stays first in line.
  void giveBack(RowKey row);
  // The row's transfer has ended (or the row is gone); false when the row
  // is not one of this batch's or had already ended.
  bool markEnded(RowKey row);
  [[nodiscard]] bool contains(RowKey row) const { return states_.count(row) != 0; }
  [[nodiscard]] bool finished() const { return ended_ == rows_.size(); }

 private:
  enum class RowState { Pending, Running, Ended };

  int id_;
  std::vector<RowKey> rows_;
  std::string folder_;
  std::string folderKey_;
  std::unordered_map<RowKey, RowState> states_;
  std::size_t next_ = 0;  // rows_[next_] is the first that may still be pending
  std::size_t ended_ = 0;
};

}  // namespace sfx
