/*
 * Keeps state.savePath in step with the save-folder box and fills or empties the list through the
 * Toolkit alone. Each handler writes the box first, then state, so both hold the same text.
 */
#include "app/frame_handlers.h"

#include <string>

#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "text/text_number.h"

namespace sfx {

void onMainWindowCreated(Toolkit& ui, AppState& state, std::string_view defaultFolder, const Clock& clock) {
  state.savePath = defaultFolder;
  // The default arguments give date and weekday without the time.
  ui.setStatusText(0, dateTimeText(clock));
}

void onBrowseClick(Toolkit& ui, DialogPresenter& dialogs, AppState& state, std::string_view defaultFolder) {
  const std::string chosen = dialogs.browseFolder(programText("选择保存路径"), true);
  if (!chosen.empty()) {
    // Appended even after the root "/": the save folder is used as a plain prefix.
    const std::string folder = chosen + "/";
    ui.setEditText(EditBox::SavePath, folder);
    state.savePath = folder;
    return;
  }
  // On Cancel, state reads the box back rather than taking defaultFolder, so state holds exactly
  // what the box kept.
  ui.setEditText(EditBox::SavePath, defaultFolder);
  state.savePath = ui.editText(EditBox::SavePath);
}

void onSaveFolderEdited(Toolkit& ui, AppState& state) { state.savePath = ui.editText(EditBox::SavePath); }

void onClearClick(Toolkit& ui) {
  ui.deleteAllRows();
  showListedRowCount(ui);
}

bool addManualRow(Toolkit& ui, AppState& state, std::string_view title, std::string_view url) {
  if (!ui.mainWindowOpen()) return false;
  // A negative index means no row could be added; nothing is written then, and false keeps the
  // typed texts.
  const int row = ui.appendRow();
  if (row < 0) return false;
  state.currentRow = row;
  // The ID is the 1-based position: row 4 gets the text of 5.0, written the same way
  // deleteSelected renumbers.
  ui.setCell(row, kColumnId, realToText(row + 1.0));
  ui.setCell(row, kColumnTitle, title);
  ui.setCell(row, kColumnUrl, url);
  return true;
}

}  // namespace sfx
