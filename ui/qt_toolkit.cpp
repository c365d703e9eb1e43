/*
 * Implements the Toolkit by forwarding each call to MainWindow. Edits go to its line edits and
 * spin box, row data to the ResultListModel, selection and scrolling to the list view's selection
 * model, and the rest to the status bar, the two timers and the row actions. Text crosses into Qt
 * through toQString and back through fromQString, and messages go to the DialogPresenter.
 * postToUiThread queues tasks on uiThreadReceiver_ so they run from the event loop. Row numbers
 * are the model's rows, and the selection and scroll calls do nothing for a row out of range.
 */
#include "ui/qt_toolkit.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "platform/encoding.h"
#include "ui/dialog_presenter.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/reason_words.h"
#include "ui/result_list_model.h"
#include "ui/status_bar.h"

namespace sfx {

QtToolkit::QtToolkit(MainWindow& window, DialogPresenter& dialogs) : window_(window), dialogs_(dialogs) {}

QtToolkit::~QtToolkit() = default;

std::string QtToolkit::editText(EditBox box) {
  const QLineEdit* edit = window_.edit(box);
  // A box the window does not have reads as empty text.
  return edit ? fromQString(edit->text()) : std::string();
}

void QtToolkit::setEditText(EditBox box, std::string_view text) { window_.writeEdit(box, toQString(text)); }

// A number typed and not yet confirmed (the click went to a button that
// takes no focus) counts, brought into the range.
int QtToolkit::concurrentTransfers() {
  window_.concurrencyBox()->interpretText();
  return window_.concurrencyBox()->value();
}

void QtToolkit::setConcurrentTransfers(int count) { window_.concurrencyBox()->setValue(count); }

int QtToolkit::appendRow() { return window_.listModel().appendRow(); }

void QtToolkit::setCell(int row, int column, std::string_view text) { window_.listModel().setCell(row, column, text); }

std::string QtToolkit::cellText(int row, int column) { return window_.listModel().cell(row, column); }

void QtToolkit::setRowProgress(int row, const RowProgress& progress) { window_.listModel().setProgress(row, progress); }

RowProgress QtToolkit::rowProgress(int row) { return window_.listModel().progress(row); }

void QtToolkit::setRowToolTip(int row, std::string_view text) { window_.listModel().setToolTip(row, text); }

void QtToolkit::setRowFilePath(int row, std::string_view path) { window_.listModel().setFilePath(row, path); }

std::string QtToolkit::rowFilePath(int row) { return window_.listModel().filePath(row); }

void QtToolkit::setRowSourcePage(int row, std::string_view url) { window_.listModel().setSourcePage(row, url); }

std::string QtToolkit::rowSourcePage(int row) { return window_.listModel().sourcePage(row); }

int QtToolkit::rowCount() { return window_.listModel().rowCount(); }

void QtToolkit::deleteAllRows() { window_.listModel().clear(); }

void QtToolkit::deleteRows(const std::vector<int>& rows) { window_.listModel().removeRows(rows); }

RowKey QtToolkit::rowKey(int row) { return window_.listModel().key(row); }

int QtToolkit::rowOfKey(RowKey key) { return window_.listModel().rowOfKey(key); }

// This bounds check is shared by selectRow and scrollRowIntoView, so a negative or too large row
// makes both do nothing.
bool QtToolkit::rowExists(int row) { return row >= 0 && row < rowCount(); }

void QtToolkit::selectRow(int row) {
  if (!rowExists(row)) return;
  // The view scrolls to a new current row only with autoScroll on, which it
  // keeps for the user's keys; a row made current here must not scroll it.
  QTableView* list = window_.list();
  list->setAutoScroll(false);
  // ClearAndSelect together with Rows drops any earlier selection and selects the whole row, so
  // selectedRows then reports this row alone.
  list->selectionModel()->setCurrentIndex(window_.listModel().index(row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list->setAutoScroll(true);
}

void QtToolkit::scrollRowIntoView(int row) {
  if (!rowExists(row)) return;
  QTableView* list = window_.list();
  // Rows appended just before have not been laid out yet; the scroll range must know them.
  list->doItemsLayout();
  // Only vertically, by the least amount; the columns stay where the user put them.
  const int across = list->horizontalScrollBar()->value();
  list->scrollTo(window_.listModel().index(row, 0), QAbstractItemView::EnsureVisible);
  list->horizontalScrollBar()->setValue(across);
}

// A negative row clears both the selection and the current index. A row past the end changes
// nothing, because selectRow checks it.
void QtToolkit::setCurrentRowProperty(int row) {
  if (row >= 0) {
    selectRow(row);
    return;
  }
  window_.list()->selectionModel()->clear();
}

void QtToolkit::focusList() { window_.list()->setFocus(Qt::OtherFocusReason); }

std::vector<int> QtToolkit::selectedRows() {
  std::vector<int> rows;
  for (const QModelIndex& index : window_.list()->selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model need not list rows in row order, so they are sorted ascending here.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int QtToolkit::currentRow() {
  const QModelIndex current = window_.list()->selectionModel()->currentIndex();
  // Returns -1 when the list has no current index.
  return current.isValid() ? current.row() : -1;
}

void QtToolkit::setAuditionRow(int row) { window_.listModel().setAuditionRow(row); }

void QtToolkit::enableRowAction(RowAction action, bool enabled) { window_.rowAction(action)->setEnabled(enabled); }

void QtToolkit::copyToClipboard(std::string_view text) { QGuiApplication::clipboard()->setText(toQString(text)); }

void QtToolkit::setButtonText(Button button, std::string_view text) {
  // Every Button other than Parse maps to the download button. The lookup goes by object name and
  // does nothing when no child has that name.
  const char* const name = button == Button::Parse ? "按钮_解析" : "按钮_下载";
  if (auto* found = window_.findChild<QPushButton*>(QString::fromUtf8(name))) found->setText(toQString(text));
}

void QtToolkit::setStatusText(int part, std::string_view text) {
  window_.statusBar()->setPartText(part, toQString(text));
}

void QtToolkit::setTimerPeriod(TimerId id, int periodMs) {
  QTimer* timer = window_.timer(id);
  // Negative periods count as 0, which means stopped. For example, a timer running at 500 asked
  // for 500 keeps running untouched. Asked for 200, it is stopped and restarted at 200. Asked for
  // -5, it is only stopped.
  const int wanted = periodMs < 0 ? 0 : periodMs;
  const int current = timer->isActive() ? timer->interval() : 0;
  if (wanted == current) return;  // a running timer is not restarted
  timer->stop();
  if (wanted > 0) timer->start(wanted);
}

std::string QtToolkit::reasonText(const FailureReason& reason) { return reasonWords(reason); }

void QtToolkit::messageBox(std::string_view text, int flags, std::optional<std::string_view> title) {
  if (title) {
    dialogs_.showMessage(text, flags, *title);
    return;
  }
  // Only an absent title falls back to this fixed caption; a title that is given but empty is kept
  // as it is.
  dialogs_.showMessage(text, flags, programText("信息："));
}

void QtToolkit::processPendingEvents() {
  // Returns when nothing waits; events posted meanwhile wait for the next call.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool QtToolkit::mainWindowOpen() { return window_.isOpen(); }

void QtToolkit::postToUiThread(std::function<void()> task) {
  // The call is queued even when made on the user-interface thread, so the task always runs later
  // from the event loop and never inside the caller. It runs on the thread of uiThreadReceiver_,
  // the one that made the toolkit.
  QMetaObject::invokeMethod(&uiThreadReceiver_, std::move(task), Qt::QueuedConnection);
}

}  // namespace sfx
