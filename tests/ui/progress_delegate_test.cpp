/*
 * Checks how a progress cell is drawn. barValue reads a model index and gives either a bar
 * percentage or nothing, meaning the cell is drawn as plain text. The first test builds rows
 * through ResultListModel::setProgress and compares barValue for each case. The second test checks
 * that MainWindow installs the delegate on the progress column only, then grabs the painted
 * viewport and compares a bar cell with a text cell that shows the same text.
 */
#include "ui/progress_delegate.h"

#include <gtest/gtest.h>

#include <QTableView>
#include <optional>

#include "ui/main_window.h"
#include "ui/result_list_model.h"

namespace sfx {
namespace {

TEST(ProgressDelegate, OnlyTheProgressCellOfARowBeingFetchedIsABar) {
  struct Case {
    const char* name;
    RowProgress progress;
    int column;
    std::optional<double> bar;
  };
  // Only a Downloading row's progress column with a known total gets a bar. 375 of 1000 gives
  // 37.5, 150 of 100 is held at 100, and a total of 0 gives 0.0. An unknown total, no amount yet,
  // any other state or any other column gives nullopt.
  const Case cases[] = {
      {"being fetched", {RowState::Downloading, TransferAmount{375, 1000}, 10}, kColumnProgress, 37.5},
      {"just begun", {RowState::Downloading, TransferAmount{0, 1000}, 0}, kColumnProgress, 0.0},
      {"empty file", {RowState::Downloading, TransferAmount{0, 0}, 0}, kColumnProgress, 0.0},
      {"past the end is full", {RowState::Downloading, TransferAmount{150, 100}, 0}, kColumnProgress, 100.0},
      {"length not announced",
       {RowState::Downloading, TransferAmount{7, std::nullopt}, 0},
       kColumnProgress,
       std::nullopt},
      {"before its first tick", {RowState::Downloading, std::nullopt, 0}, kColumnProgress, std::nullopt},
      {"completed", {RowState::Completed, TransferAmount{100, 100}, 0}, kColumnProgress, std::nullopt},
      {"failed", {RowState::Failed, TransferAmount{42, 100}, 0}, kColumnProgress, std::nullopt},
      {"paused", {RowState::Paused, TransferAmount{42, 100}, 0}, kColumnProgress, std::nullopt},
      {"waiting to retry", {RowState::Retrying, TransferAmount{42, 100}, 0}, kColumnProgress, std::nullopt},
      {"another column", {RowState::Downloading, TransferAmount{375, 1000}, 0}, kColumnRate, std::nullopt},
  };
  // All cases share one model, but each case appends and checks its own row, so no case reads
  // another's progress.
  ResultListModel model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = model.appendRow();
    model.setProgress(row, c.progress);
    EXPECT_EQ(ProgressDelegate::barValue(model.index(row, c.column)), c.bar);
  }
}

TEST(ProgressDelegate, MainWindowDrawsItsProgressColumnWithIt) {
  MainWindow window;
  QTableView* list = window.list();
  EXPECT_NE(dynamic_cast<ProgressDelegate*>(list->itemDelegateForColumn(kColumnProgress)), nullptr);
  EXPECT_EQ(dynamic_cast<ProgressDelegate*>(list->itemDelegateForColumn(kColumnRate)), nullptr);

  // A row being fetched paints its bar: the cell differs from the same text
  // drawn for a row that is not.
  ResultListModel& model = window.listModel();
  // Row 0 is Downloading and row 1 is Stopped, both at 50 of 100. The assert proves both cells
  // hold the same text, so any pixel difference between them can only come from the bar.
  for (const RowState state : {RowState::Downloading, RowState::Stopped}) {
    const int row = model.appendRow();
    model.setProgress(row, {state, TransferAmount{50, 100}, 0});
    ASSERT_EQ(model.cell(row, kColumnProgress), "50.00%");
  }
  // The window must be shown before the grab so the view is laid out and the cells are painted.
  window.show();
  const QImage shot = list->viewport()->grab().toImage();
  const QRect bar = list->visualRect(model.index(0, kColumnProgress));
  const QRect text = list->visualRect(model.index(1, kColumnProgress));
  ASSERT_FALSE(bar.isEmpty());
  // Images of different sizes would differ anyway, which would let the comparison below pass
  // without a bar.
  ASSERT_EQ(bar.size(), text.size());
  EXPECT_TRUE(shot.copy(bar) != shot.copy(text)) << "the bar cell and the text cell look alike";
}

}  // namespace
}  // namespace sfx
