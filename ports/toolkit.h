// The window operations that the handlers of the harvest, the queue and the
// frame rely on. The core (harvest and queue logic) sees the windows only
// through this interface, so it builds and is tested without Qt Widgets;
// ui/qt_toolkit.h implements it over the real windows.
//
// Every text crossing this interface is a program text (GB18030 bytes);
// conversion to and from the widgets' Unicode happens behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/concurrency.h"
#include "ports/failure_reason.h"
#include "ports/row_progress.h"

namespace sfx {

// The edit boxes of MainWindow, by their layout names.
enum class EditBox {
  Link,            // 编辑框_链接
  PageVariable,    // 编辑框_页码变量
  StartPage,       // 编辑框_起始页码
  EndPage,         // 编辑框_终止页码
  PagePattern,     // 编辑框_页面正则
  PageNumberRule,  // 编辑框_页码正则 (shown, never read)
  CheckPeriod,     // 编辑框_检测周期
  SavePath,        // 编辑框_保存路径
};

enum class TimerId {
  Dispatch,  // 时钟_下载
  Progress,  // 时钟_下载进度
};

// The buttons whose caption the program changes: a running harvest or batch
// turns its button into 停止, and the click then stops it.
enum class Button {
  Parse,     // 按钮_解析
  Download,  // 按钮_下载
};

// Message-box flags: one OK button and one of these icons.
enum MessageIcon : int {
  kIconNone = 0,
  kIconError = 16,
  kIconWarning = 48,
  kIconInformation = 64,
};

// Columns of 超级列表框_解析列表. The first three hold texts; the last three
// show the row's progress (ports/row_progress.h), made from its value.
enum ListColumn : int {
  kColumnId = 0,
  kColumnTitle = 1,
  kColumnUrl = 2,
  kColumnProgress = 3,
  kColumnRate = 4,
  kColumnState = 5,
};
inline constexpr int kTextColumnCount = 3;
inline constexpr int kListColumnCount = 6;

// The text a column shows for the row's progress; empty for the columns
// that hold texts of their own.
[[nodiscard]] inline std::string progressCellText(const RowProgress& progress, int column) {
  switch (column) {
    case kColumnProgress:
      return progressColumnText(progress);
    case kColumnRate:
      return rateColumnText(progress);
    case kColumnState:
      return stateColumnText(progress);
    default:
      return {};
  }
}

// Identity of a list row that survives appends and the deletion of other
// rows: a key names one row for its whole life and is never given again, so
// it never names a later row that happens to get the same index.
using RowKey = std::uint64_t;
inline constexpr RowKey kNoRow = 0;

// The actions of the list's context menu.
enum class RowAction {
  OpenFile,          // 打开文件
  OpenFolder,        // 打开所在文件夹
  CopyLinks,         // 复制链接
  Retry,             // 重试
  Delete,            // 删除
  Audition,          // 试听 (the Space key): the current row's sound plays, or stops when it is the one playing
  StopAudition,      // 停止试听 (the Esc key)
  DownloadSelected,  // 下载选中
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  virtual std::string editText(EditBox box) = 0;
  // A write by the program raises no text-changed event.
  virtual void setEditText(EditBox box, std::string_view text) = 0;

  // The value of 调节框_同时下载, always within kMin/kMaxConcurrentTransfers.
  virtual int concurrentTransfers() = 0;
  // Clamped into the range.
  virtual void setConcurrentTransfers(int count) = 0;

  // Appends an empty row and returns its 0-based index (the row count before
  // the call), or -1 if no row could be added.
  virtual int appendRow() = 0;
  // The texts of kColumnId..kColumnUrl. Rows or columns that do not exist
  // are ignored on write, empty on read; so is a write to the progress
  // columns, whose read gives the text they show (progressCellText).
  virtual void setCell(int row, int column, std::string_view text) = 0;
  virtual std::string cellText(int row, int column) = 0;
  // The row's transfer, which the progress columns show; its reason, when
  // it has one, is the row's tooltip. A row that does not exist is ignored
  // on write and reads RowProgress{}.
  virtual void setRowProgress(int row, const RowProgress& progress) = 0;
  virtual RowProgress rowProgress(int row) = 0;
  // Shown as the row's tooltip while its progress holds no reason.
  virtual void setRowToolTip(int row, std::string_view text) = 0;
  // The file the row's download was saved as, kept with the row but not
  // shown; empty when there is none.
  virtual void setRowFilePath(int row, std::string_view path) = 0;
  virtual std::string rowFilePath(int row) = 0;
  // The listing page the row was harvested from, kept with the row but not
  // shown: its download sends it as the Referer. Empty for a row added by hand.
  virtual void setRowSourcePage(int row, std::string_view url) = 0;
  virtual std::string rowSourcePage(int row) = 0;
  virtual int rowCount() = 0;
  virtual void deleteAllRows() = 0;
  // Deletes these rows (in any order; rows that do not exist are ignored).
  // The other rows keep their keys and their order.
  virtual void deleteRows(const std::vector<int>& rows) = 0;
  virtual RowKey rowKey(int row) = 0;    // kNoRow when the row does not exist
  virtual int rowOfKey(RowKey key) = 0;  // -1 once the row has been deleted
  // row >= 0: select and focus that row only, without scrolling; row < 0: nothing.
  virtual void selectRow(int row) = 0;
  virtual void scrollRowIntoView(int row) = 0;
  // Like selectRow for row >= 0; any negative row clears the selection.
  virtual void setCurrentRowProperty(int row) = 0;
  virtual void focusList() = 0;
  // The rows the user has selected, in list order.
  virtual std::vector<int> selectedRows() = 0;
  // The row that has the list's focus (the current row); -1 when none.
  virtual int currentRow() = 0;
  // The row whose sound is auditioned: its 下载状态 reads kAuditionWord
  // while its transfer is not under way, whatever progress it is given.
  // It stays with its row when others are deleted; -1: none.
  virtual void setAuditionRow(int row) = 0;
  // Whether the action can be chosen from the list's context menu.
  virtual void enableRowAction(RowAction action, bool enabled) = 0;
  // Puts the text on the clipboard, as Unicode.
  virtual void copyToClipboard(std::string_view text) = 0;

  virtual void setButtonText(Button button, std::string_view text) = 0;
  // part 0..2; any other part is ignored.
  virtual void setStatusText(int part, std::string_view text) = 0;

  // A period different from the current one stops the timer and, when > 0,
  // restarts it; the same period leaves a running timer alone; negative is 0.
  virtual void setTimerPeriod(TimerId timer, int periodMs) = 0;

  // The reason in the words the window tells it in (a program text), for a
  // message of the core's; a row's reason is told from its progress.
  virtual std::string reasonText(const FailureReason& reason) = 0;

  // Modal box with one OK button; without a title it reads "信息：".
  virtual void messageBox(std::string_view text, int flags, std::optional<std::string_view> title = std::nullopt) = 0;

  // Dispatches the events already waiting and returns; never waits for more.
  virtual void processPendingEvents() = 0;

  // False once the user has closed MainWindow.
  virtual bool mainWindowOpen() = 0;

  // Runs `task` later on the user-interface thread. Safe to call from any thread.
  virtual void postToUiThread(std::function<void()> task) = 0;
};

}  // namespace sfx
