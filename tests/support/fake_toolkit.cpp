/*
 * Implements FakeToolkit, an in-memory window whose rows, cells, edit boxes, status parts, timer
 * periods and message boxes sit in fields the tests set and read directly. Row keys come from a
 * counter and stay with their row when deletions shift indexes, so rowOfKey finds a row again by
 * key. Tasks posted from other threads queue in posted_ until pump or pumpUntil runs them on the
 * calling thread, standing in for the window's event loop.
 */
#include "tests/support/fake_toolkit.h"

#include <algorithm>

#include "ui/reason_words.h"

namespace sfx::test {

std::string FakeToolkit::editText(EditBox box) { return edits[box]; }

void FakeToolkit::setEditText(EditBox box, std::string_view text) { edits[box] = std::string(text); }

void FakeToolkit::setConcurrentTransfers(int count) {
  // Counts outside the allowed range are held to its nearest end.
  concurrency = std::clamp(count, kMinConcurrentTransfers, kMaxConcurrentTransfers);
}

int FakeToolkit::appendRow() {
  // Keys are never reused, so a deleted row's key cannot match a later row.
  rows.push_back(Row{nextKey_++, {}, {}, {}, {}, {}});
  return static_cast<int>(rows.size()) - 1;
}

void FakeToolkit::setCell(int row, int column, std::string_view text) {
  if (validRow(row) && column >= 0 && column < kTextColumnCount) rows[row].cells[column] = std::string(text);
}

std::string FakeToolkit::cellText(int row, int column) {
  if (!validRow(row) || column < 0) return {};
  // Columns past the text columns are drawn from the row's progress, as the window would show it.
  return column < kTextColumnCount ? rows[row].cells[column] : progressCellText(rows[row].progress, column);
}

void FakeToolkit::setRowProgress(int row, const RowProgress& progress) {
  if (validRow(row)) rows[row].progress = progress;
}

RowProgress FakeToolkit::rowProgress(int row) { return validRow(row) ? rows[row].progress : RowProgress{}; }

void FakeToolkit::setRowToolTip(int row, std::string_view text) {
  if (validRow(row)) rows[row].toolTip = std::string(text);
}

void FakeToolkit::setRowFilePath(int row, std::string_view path) {
  if (validRow(row)) rows[row].filePath = std::string(path);
}

std::string FakeToolkit::rowFilePath(int row) { return validRow(row) ? rows[row].filePath : std::string(); }

void FakeToolkit::setRowSourcePage(int row, std::string_view url) {
  if (validRow(row)) rows[row].sourcePage = url;
}

std::string FakeToolkit::rowSourcePage(int row) { return validRow(row) ? rows[row].sourcePage : std::string(); }

int FakeToolkit::rowCount() { return static_cast<int>(rows.size()); }

void FakeToolkit::deleteAllRows() {
  rows.clear();
  selectedRow = -1;
}

// Indexes name rows as they stood before the call; duplicates and indexes out of range are
// ignored. The selection is cleared because the kept rows' indexes shift.
void FakeToolkit::deleteRows(const std::vector<int>& doomed) {
  std::vector<Row> kept;
  for (int i = 0; i < rowCount(); ++i) {
    if (std::find(doomed.begin(), doomed.end(), i) == doomed.end()) kept.push_back(std::move(rows[i]));
  }
  rows = std::move(kept);
  selection.clear();
  selectedRow = -1;
}

RowKey FakeToolkit::rowKey(int row) { return validRow(row) ? rows[row].key : kNoRow; }

int FakeToolkit::rowOfKey(RowKey key) {
  for (int i = 0; i < rowCount(); ++i)
    if (rows[i].key == key) return i;
  return -1;
}

void FakeToolkit::selectRow(int row) {
  if (row >= 0 && validRow(row)) selectedRow = row;
}

void FakeToolkit::scrollRowIntoView(int row) {
  if (validRow(row)) scrolledRow = row;
}

void FakeToolkit::setCurrentRowProperty(int row) {
  // A negative row clears the current row; any other is selected only when it exists.
  if (row < 0) {
    selectedRow = -1;
  } else {
    selectRow(row);
  }
}

void FakeToolkit::focusList() {}

void FakeToolkit::setStatusText(int part, std::string_view text) {
  // Only parts 0 to 2 exist; every text set is also logged, so a test can see the texts shown in
  // turn and not only the last.
  if (part < 0 || part >= 3) return;
  status[part] = std::string(text);
  statusLog[part].push_back(status[part]);
}

// Negative periods are stored as 0, which QueueWindow::tick reads as a stopped timer.
void FakeToolkit::setTimerPeriod(TimerId timer, int periodMs) { timerPeriods[timer] = periodMs < 0 ? 0 : periodMs; }

// The window's own words, so that a test reads what the user would.
std::string FakeToolkit::reasonText(const FailureReason& reason) { return reasonWords(reason); }

void FakeToolkit::messageBox(std::string_view text, int flags, std::optional<std::string_view> title) {
  messages.push_back(
      {std::string(text), flags, title ? std::optional<std::string>(std::string(*title)) : std::nullopt});
  // The hook runs after the message is recorded, so it can see it.
  if (onMessageBox) onMessageBox();
}

void FakeToolkit::processPendingEvents() {
  pump();
  if (onProcessEvents) onProcessEvents();
}

void FakeToolkit::postToUiThread(std::function<void()> task) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  // Wakes a pumpUntil waiting for work.
  postedCv_.notify_all();
}

// Runs up to `most` posted tasks, oldest first, and returns how many ran. The lock is released
// while a task runs, so a task may post more; those run in the same call while the count allows.
int FakeToolkit::pump(int most) {
  int ran = 0;
  while (ran < most) {
    std::function<void()> task;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return ran;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++ran;
  }
  return ran;
}

// After each pump `done` is checked; otherwise it sleeps until a task is posted or the deadline
// passes, then pumps once more and returns `done`. With a `done` that is always false, as in
// QueueWindow::tick, it simply runs posted tasks for the whole timeout.
bool FakeToolkit::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (done()) return true;
    std::unique_lock lock(postedMutex_);
    // The predicate keeps a spurious wake-up from ending the wait early.
    if (!postedCv_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) {
      lock.unlock();
      pump();
      return done();
    }
  }
}

}  // namespace sfx::test
