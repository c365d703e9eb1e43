// An in-memory Toolkit for tests of the harvest and the queue: a list with
// the real adapter's rules (absent rows ignored on write, empty on read),
// recorded message boxes and timer periods, and a queue of tasks posted from
// other threads that the test runs on its own thread with pump().
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/toolkit.h"

namespace sfx::test {

struct RecordedMessage {
  std::string text;  // program text (GB18030)
  int flags = 0;
  std::optional<std::string> title;
};

class FakeToolkit : public Toolkit {
 public:
  struct Row {
    RowKey key = kNoRow;
    std::array<std::string, kTextColumnCount> cells;
    RowProgress progress;
    std::string toolTip;
    std::string filePath;
    std::string sourcePage;
  };

  std::string editText(EditBox box) override;
  void setEditText(EditBox box, std::string_view text) override;
  int concurrentTransfers() override { return concurrency; }
  void setConcurrentTransfers(int count) override;
  int appendRow() override;
  void setCell(int row, int column, std::string_view text) override;
  std::string cellText(int row, int column) override;
  void setRowProgress(int row, const RowProgress& progress) override;
  RowProgress rowProgress(int row) override;
  void setRowToolTip(int row, std::string_view text) override;
  void setRowFilePath(int row, std::string_view path) override;
  std::string rowFilePath(int row) override;
  void setRowSourcePage(int row, std::string_view url) override;
  std::string rowSourcePage(int row) override;
  int rowCount() override;
  void deleteAllRows() override;
  void deleteRows(const std::vector<int>& doomed) override;
  RowKey rowKey(int row) override;
  int rowOfKey(RowKey key) override;
  void selectRow(int row) override;
  void scrollRowIntoView(int row) override;
  void setCurrentRowProperty(int row) override;
  void focusList() override;
  std::vector<int> selectedRows() override { return selection; }
  int currentRow() override { return selectedRow; }
  void setAuditionRow(int row) override { auditionKey = rowKey(row); }
  void enableRowAction(RowAction action, bool enabled) override { rowActions[action] = enabled; }
  void copyToClipboard(std::string_view text) override { clipboard = std::string(text); }
  void setButtonText(Button button, std::string_view text) override { buttons[button] = text; }
  void setStatusText(int part, std::string_view text) override;
  void setTimerPeriod(TimerId timer, int periodMs) override;
  std::string reasonText(const FailureReason& reason) override;
  void messageBox(std::string_view text, int flags, std::optional<std::string_view> title) override;
  void processPendingEvents() override;
  bool mainWindowOpen() override { return mainWindowOpen_; }
  void postToUiThread(std::function<void()> task) override;

  // Runs the posted tasks that are waiting, those they post included, up to
  // `most` of them; returns how many ran.
  int pump(int most = std::numeric_limits<int>::max());
  // Waits up to `timeout` until `done()` holds, running posted tasks meanwhile.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // What the tests look at and arrange.
  std::map<EditBox, std::string> edits;
  int concurrency = kDefaultConcurrentTransfers;
  std::vector<Row> rows;
  std::array<std::string, 3> status;
  std::array<std::vector<std::string>, 3> statusLog;  // every text written to each part, in order
  std::map<Button, std::string> buttons;              // captions the program set
  std::map<TimerId, int> timerPeriods;
  std::vector<RecordedMessage> messages;
  int selectedRow = -1;
  std::vector<int> selection;  // what selectedRows answers, arranged by the test
  std::map<RowAction, bool> rowActions;
  RowKey auditionKey = kNoRow;  // the row whose 下载状态 reads 试听
  std::string clipboard;
  int scrolledRow = -1;
  bool mainWindowOpen_ = true;
  // Called by processPendingEvents, after the posted tasks have run: lets a
  // test act "between pages" as a user would.
  std::function<void()> onProcessEvents;
  // Called by messageBox after recording, as if the user acted while it was open.
  std::function<void()> onMessageBox;

 private:
  bool validRow(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }
  RowKey nextKey_ = 1;
  std::mutex postedMutex_;
  std::condition_variable postedCv_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace sfx::test
