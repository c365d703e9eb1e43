/*
 * Enables and carries out the frame's row actions: opening a saved file or its folder, copying
 * links, deleting rows, and the double-click. The row tests read each row's progress state and
 * cells through the Toolkit, and onRowAction repeats them, since the selection may have changed
 * after the menu opened. Retry, download-selected and the audition are left alone here; this file
 * only works out their enable states and the RowKeys that CoreHandlers hands to the queue.
 */
#include "app/row_actions.h"

#include <algorithm>
#include <string>

#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "platform/file_system.h"
#include "queue/saved_file.h"
#include "text/text_number.h"

namespace sfx {
namespace {

// A row the queue is still working on counts as busy: it cannot be deleted or auditioned.
bool beingDownloaded(Toolkit& ui, int row) { return underWay(ui.rowProgress(row).state); }

bool failed(Toolkit& ui, int row) { return ui.rowProgress(row).state == RowState::Failed; }

// The one selected row, or -1 when none or several are selected.
int onlySelectedRow(const std::vector<int>& rows) { return rows.size() == 1 ? rows.front() : -1; }

// test is a plain function pointer, so only captureless row tests like beingDownloaded, failed and
// hasLink fit. An empty selection gives false.
bool anyRow(Toolkit& ui, const std::vector<int>& rows, bool (*test)(Toolkit&, int)) {
  return std::any_of(rows.begin(), rows.end(), [&](int row) { return test(ui, row); });
}

bool hasLink(Toolkit& ui, int row) { return !ui.cellText(row, kColumnUrl).empty(); }

// An empty selection is not deletable, so 删除 stays off when nothing is selected.
bool deletable(Toolkit& ui, const std::vector<int>& rows) {
  return !rows.empty() && !anyRow(ui, rows, beingDownloaded);
}

void open(Toolkit& ui, DialogPresenter& dialogs, const std::string& file, bool folder) {
  const std::string target = folder ? folderOfFile(file) : file;
  // openWithDesktop reports failure by returning false. The error names the target, which is the
  // folder when folder is true.
  if (!dialogs.openWithDesktop(target)) {
    ui.messageBox(programText("无法打开：") + target, kIconError, programText("提醒"));
  }
}

void openSelected(Toolkit& ui, DialogPresenter& dialogs, bool folder) {
  const int row = onlySelectedRow(ui.selectedRows());
  if (row < 0) return;
  // An empty text means there is no saved file to open; the warning then shows the path the row
  // recorded.
  const std::string file = rowSavedFile(ui, row);
  if (file.empty()) {
    ui.messageBox(programText("文件已不存在：") + ui.rowFilePath(row), kIconWarning, programText("提醒"));
    return;
  }
  open(ui, dialogs, file, folder);
}

void copyLinks(Toolkit& ui) {
  std::string links;
  for (const int row : ui.selectedRows()) {
    const std::string url = ui.cellText(row, kColumnUrl);
    if (url.empty()) continue;
    // Links are joined one per line with no trailing newline, and rows without a link are skipped.
    // When no selected row has a link, the clipboard is left as it was.
    if (!links.empty()) links += '\n';
    links += url;
  }
  if (!links.empty()) ui.copyToClipboard(links);
}

// The rows go; the IDs of those after them close up to stay 1..n.
void deleteSelected(Toolkit& ui, AppState& state) {
  const std::vector<int> rows = ui.selectedRows();
  if (rows.empty()) return;
  if (!deletable(ui, rows)) {
    ui.messageBox(programText("正在下载的行不能删除！"), kIconWarning, programText("提醒"));
    return;
  }
  ui.deleteRows(rows);
  const int count = ui.rowCount();
  // Rows before the smallest deleted index keep their IDs, so renumbering starts there: deleting
  // rows 2 and 5 of 8 leaves 6 rows, and rows 2..5 get IDs 3..6.
  for (int row = *std::min_element(rows.begin(), rows.end()); row < count; ++row) {
    ui.setCell(row, kColumnId, realToText(row + 1.0));
  }
  // The last row becomes current, or -1 when the list is now empty.
  state.currentRow = count - 1;
  showListedRowCount(ui);
}

}  // namespace

void onRowMenuRequested(Toolkit& ui) {
  const std::vector<int> rows = ui.selectedRows();
  const int only = onlySelectedRow(rows);
  // The file test runs only for a single selected row, so selecting several rows turns off both
  // open actions.
  const bool openable = only >= 0 && !rowSavedFile(ui, only).empty();
  ui.enableRowAction(RowAction::OpenFile, openable);
  ui.enableRowAction(RowAction::OpenFolder, openable);
  ui.enableRowAction(RowAction::CopyLinks, anyRow(ui, rows, hasLink));
  ui.enableRowAction(RowAction::Retry, anyRow(ui, rows, failed));
  ui.enableRowAction(RowAction::Delete, deletable(ui, rows));
}

void onRowAction(Toolkit& ui, DialogPresenter& dialogs, AppState& state, RowAction action) {
  switch (action) {
    case RowAction::OpenFile:
      openSelected(ui, dialogs, false);
      return;
    case RowAction::OpenFolder:
      openSelected(ui, dialogs, true);
      return;
    case RowAction::CopyLinks:
      copyLinks(ui);
      return;
    case RowAction::Retry:
    case RowAction::Audition:
    case RowAction::StopAudition:
    case RowAction::DownloadSelected:
      return;  // the core's
    case RowAction::Delete:
      deleteSelected(ui, state);
      return;
  }
}

void enableCoreRowActions(Toolkit& ui, int auditionRow) {
  const int current = ui.currentRow();
  // With auditionRow -1 (none), any current row that is not being downloaded can be auditioned.
  ui.enableRowAction(RowAction::Audition, current >= 0 && current != auditionRow && !beingDownloaded(ui, current));
  ui.enableRowAction(RowAction::StopAudition, auditionRow >= 0);
  ui.enableRowAction(RowAction::DownloadSelected, !ui.selectedRows().empty());
}

std::vector<RowKey> selectedRowKeys(Toolkit& ui) {
  std::vector<RowKey> keys;
  for (const int row : ui.selectedRows()) keys.push_back(ui.rowKey(row));
  return keys;
}

void onRowDoubleClick(Toolkit& ui, DialogPresenter& dialogs, int row) {
  // Unlike openSelected, a double-click on a row with no saved file does nothing and shows no
  // warning.
  const std::string file = rowSavedFile(ui, row);
  if (!file.empty()) open(ui, dialogs, file, false);
}

std::vector<RowKey> failedSelectedRows(Toolkit& ui) {
  std::vector<RowKey> keys;
  for (const int row : ui.selectedRows()) {
    if (failed(ui, row)) keys.push_back(ui.rowKey(row));
  }
  return keys;
}

}  // namespace sfx
