// The list's row actions: the context menu (试听, 停止试听, 打开文件, 打开所在文件夹,
// 复制链接, 下载选中, 重试, 删除), the Delete key and the double-click. Plain
// functions over the Toolkit and the dialogs, so tests run them on a fake;
// 重试, 下载选中 and the audition go to the core (CoreHandlers) with the rows
// failedSelectedRows() and selectedRowKeys() name.
#pragma once

#include <vector>

#include "ports/app_state.h"
#include "ports/toolkit.h"
#include "ui/dialog_presenter.h"

namespace sfx {

// The context menu is about to open: each action is enabled when it applies
// to the selection. The open actions need exactly one row selected, with a
// saved file that is still there; 复制链接 a row with a link; 重试 a row that
// failed; 删除 rows none of which is being downloaded.
void onRowMenuRequested(Toolkit& ui);

// The core's actions of the menu: 试听 for a current row that is not the
// one auditioned (`auditionRow`, -1: none) and not being downloaded,
// 停止试听 while a row is auditioned, 下载选中 for any selection.
void enableCoreRowActions(Toolkit& ui, int auditionRow);

// An action chosen from the menu, or Delete from the key. The rule of the
// menu is checked again: the selection or the files may have changed since
// it opened. 重试 is left to the queue.
void onRowAction(Toolkit& ui, DialogPresenter& dialogs, AppState& state, RowAction action);

// A double-click opens the row's saved file, when there is one.
void onRowDoubleClick(Toolkit& ui, DialogPresenter& dialogs, int row);

// The selected rows, in list order.
[[nodiscard]] std::vector<RowKey> selectedRowKeys(Toolkit& ui);

// The selected rows whose state is 失败, in list order.
[[nodiscard]] std::vector<RowKey> failedSelectedRows(Toolkit& ui);

}  // namespace sfx
