/*
 * Mirrors the result list and the kept edit boxes into a SessionRecord, so the list and fields
 * come back at the next start. The list model's signals mark what to write: inserts move the start
 * of an appended tail, data changes mark single rows, and resets or removals mark the whole list.
 * A single-shot timer batches these into one flush. flush writes the whole list, or the changed
 * rows and the tail, and then every kept field. restore replays the record into the boxes and the
 * list with scheduling blocked, and ends with nothing pending.
 */
#include "app/session_keeper.h"

#include <string>
#include <utility>
#include <vector>

#include "harvest/listing_harvest.h"
#include "text/text_number.h"
#include "ui/result_list_model.h"

namespace sfx {
namespace {

// Long enough that a harvest appending page after page, or the rates of a
// running batch, are written in a few steps rather than one per change.
constexpr int kFlushDelayMs = 1000;

// The boxes kept, by the name they are kept under.
constexpr std::pair<const char*, EditBox> kKeptBoxes[] = {
    {"link", EditBox::Link},
    {"pagePattern", EditBox::PagePattern},
    {"pageNumberRule", EditBox::PageNumberRule},
    {"startPage", EditBox::StartPage},
    {"endPage", EditBox::EndPage},
    {"pageVariable", EditBox::PageVariable},
    {"checkPeriod", EditBox::CheckPeriod},
    {"savePath", EditBox::SavePath},
};
constexpr const char* kConcurrencyField = "concurrency";

// The braced list fills SessionRow's members in their declaration order, from the ID to the file
// path.
SessionRow rowOf(const ResultListModel& list, int row) {
  return {list.cell(row, kColumnId), list.cell(row, kColumnTitle), list.cell(row, kColumnUrl), list.progress(row),
          list.toolTip(row),         list.sourcePage(row),         list.filePath(row)};
}

// Only a row's end is final; one that was running starts afresh.
bool isFinal(RowState state) {
  switch (state) {
    case RowState::Completed:
    case RowState::AlreadySaved:
    case RowState::Failed:
    case RowState::Stopped:
      return true;
    case RowState::NotStarted:
    case RowState::Downloading:
    case RowState::Paused:
    case RowState::Retrying:
    case RowState::Waiting:
      return false;
  }
  // Reached only with a value outside the enum, which is treated as not final.
  return false;
}

std::vector<SessionRow> rowsFrom(const ResultListModel& list, int first) {
  std::vector<SessionRow> rows;
  for (int row = first; row < list.rowCount(); ++row) rows.push_back(rowOf(list, row));
  return rows;
}

}  // namespace

SessionKeeper::SessionKeeper(ResultListModel& list, Toolkit& ui, AppState& state, SessionRecord& record)
    : list_(list), ui_(ui), state_(state), record_(record) {
  timer_.setSingleShot(true);
  timer_.setInterval(kFlushDelayMs);
  connect(&timer_, &QTimer::timeout, this, &SessionKeeper::flush);
  connect(&list_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
    // Only the lowest inserted index is kept: inserts at 10 and then at 5 make the tail start at
    // 5, and every row from there to the end is written by keepRowsFrom.
    if (appendedFrom_ < 0 || first < appendedFrom_) appendedFrom_ = first;
    schedule();
  });
  connect(&list_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) { rowsChanged(from.row(), to.row()); });
  connect(&list_, &QAbstractItemModel::modelReset, this, [this] {
    whole_ = true;
    schedule();
  });
  connect(&list_, &QAbstractItemModel::rowsRemoved, this, [this] {
    whole_ = true;
    schedule();
  });
}

void SessionKeeper::rowsChanged(int first, int last) {
  for (int row = first; row <= last; ++row) {
    // Rows inside the appended tail are skipped, since the tail is written whole anyway: with the
    // tail at 5, a change to rows 3..6 marks only rows 3 and 4.
    if (appendedFrom_ < 0 || row < appendedFrom_) changed_.insert(row);
  }
  schedule();
}

void SessionKeeper::schedule() {
  // The timer only starts when it is idle, so a flush comes at most kFlushDelayMs after the first
  // change, and later changes do not push it back. While restoring, nothing is scheduled.
  if (!restoring_ && !timer_.isActive()) timer_.start();
}

void SessionKeeper::flush() {
  timer_.stop();
  // A removal or a reset shifts row indexes, so writing single rows by index could land on the
  // wrong places; the whole list is rewritten instead.
  if (whole_) {
    record_.keepRows(rowsFrom(list_, 0));
  } else {
    for (const int row : changed_) {
      // A marked row that is no longer in the list is skipped.
      if (row < list_.rowCount()) record_.keepRow(static_cast<std::size_t>(row), rowOf(list_, row));
    }
    if (appendedFrom_ >= 0)
      record_.keepRowsFrom(static_cast<std::size_t>(appendedFrom_), rowsFrom(list_, appendedFrom_));
  }
  whole_ = false;
  appendedFrom_ = -1;
  changed_.clear();

  std::vector<std::pair<std::string, std::string>> fields;
  // The fields are written on every flush. No box signal is connected here, so an edit alone is
  // kept only with the next list change or an explicit flush.
  for (const auto& [name, box] : kKeptBoxes) fields.emplace_back(name, ui_.editText(box));
  fields.emplace_back(kConcurrencyField, intToText(ui_.concurrentTransfers()));
  record_.keepFields(fields);
}

void SessionKeeper::restore() {
  restoring_ = true;
  for (const auto& [name, value] : record_.fields()) {
    // A name that matches neither the concurrency field nor a kept box is ignored.
    if (name == kConcurrencyField) ui_.setConcurrentTransfers(textToInt(value));
    for (const auto& [boxName, box] : kKeptBoxes) {
      if (name == boxName) ui_.setEditText(box, value);
    }
  }
  // The box was filled by the program, which onSaveFolderEdited does not hear, so state reads it
  // here.
  state_.savePath = ui_.editText(EditBox::SavePath);

  for (const SessionRow& kept : record_.rows()) {
    const int row = list_.appendRow();
    // When appendRow fails, the remaining kept rows are dropped for this run.
    if (row < 0) break;
    list_.setCell(row, kColumnId, kept.id);
    list_.setCell(row, kColumnTitle, kept.title);
    list_.setCell(row, kColumnUrl, kept.url);
    // A row kept in a running state gets no progress set, so it returns in the model's default
    // state.
    if (isFinal(kept.progress.state)) list_.setProgress(row, kept.progress);
    list_.setToolTip(row, kept.toolTip);
    list_.setFilePath(row, kept.filePath);
    list_.setSourcePage(row, kept.sourcePage);
    state_.currentRow = row;
  }
  restoring_ = false;
  if (ui_.rowCount() > 0) showListedRowCount(ui_);
  // What was restored is what is kept; nothing to write back.
  whole_ = false;
  appendedFrom_ = -1;
  changed_.clear();
}

}  // namespace sfx
