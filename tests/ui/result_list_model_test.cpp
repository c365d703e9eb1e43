/*
 * Tests ResultListModel, the Qt table model behind the result list. It covers appending and
 * clearing rows, text cells and their dataChanged signals, progress shown as text in the progress
 * columns, tooltips, the lack of editing, and row removal. Every row has a RowKey that rowOfKey
 * maps back to its current row number. Keys only grow, so the key of a cleared or removed row maps
 * to -1 and never names a later row.
 */
#include "ui/result_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace sfx {
namespace {

TEST(ResultListModelTest, HoldsAHundredThousandRowsAndLetsThemGo) {
  constexpr int kRows = 100000;
  ResultListModel model;
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(model.appendRow(), i);
    model.setCell(i, kColumnId, std::to_string(i + 1));
    model.setCell(i, kColumnUrl, "http://127.0.0.1/a/" + std::to_string(i) + ".mp3");
  }
  EXPECT_EQ(model.rowCount(), kRows);
  EXPECT_EQ(model.cell(kRows - 1, kColumnId), std::to_string(kRows));
  // The key of the middle row maps back to row 50000.
  EXPECT_EQ(model.rowOfKey(model.key(kRows / 2)), kRows / 2);
  EXPECT_EQ(model.index(kRows - 1, kColumnUrl).data().toString(), QString("http://127.0.0.1/a/%1.mp3").arg(kRows - 1));

  const RowKey last = model.key(kRows - 1);
  model.clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.rowOfKey(last), -1);
  EXPECT_EQ(model.appendRow(), 0);
  // After clear, the first new row's key is still greater than any key given before.
  EXPECT_GT(model.key(0), last);
}

TEST(ResultListModelTest, AWriteSignalsOnlyWhatItChangesAndOnlyWhenItChanges) {
  ResultListModel model;
  model.appendRow();
  model.appendRow();
  // The spy starts after the appends, so only cell and progress writes are counted.
  QSignalSpy changed(&model, &ResultListModel::dataChanged);
  model.setCell(1, kColumnTitle, programText("雨声"));
  ASSERT_EQ(changed.count(), 1);
  // The signal spans only the written cell, from that cell to itself.
  EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, kColumnTitle));
  EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, kColumnTitle));
  model.setCell(1, kColumnTitle, programText("雨声"));
  // Writing the same text again emits nothing.
  EXPECT_EQ(changed.count(), 1);

  const RowProgress progress{RowState::Downloading, TransferAmount{500, 1000}, 1536};
  model.setProgress(1, progress);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[1][0].toModelIndex(), model.index(1, kColumnProgress));
  // A progress write emits one signal whose range runs from the progress column to the state
  // column of that row.
  EXPECT_EQ(changed[1][1].toModelIndex(), model.index(1, kColumnState));
  // Identical progress emits nothing, so idle progress ticks do not repaint.
  model.setProgress(1, progress);  // the progress tick of a row that did not move
  EXPECT_EQ(changed.count(), 2);
}

// The progress columns show the row's value as text; no text written to
// them takes its place.
TEST(ResultListModelTest, TheProgressColumnsShowTheRowsProgress) {
  ResultListModel model;
  model.appendRow();
  model.setProgress(0, {RowState::Downloading, TransferAmount{500, 1000}, 1536});
  model.setCell(0, kColumnState, programText("完成"));
  model.setCell(0, kColumnProgress, "100%");
  // 500 of 1000 shows as 50.00%. The text written on the line before is ignored.
  EXPECT_EQ(model.cell(0, kColumnProgress), "50.00%");
  // 1536 bytes per second is 1536 / 1024 = 1.5 KB. The trailing space is part of the expected
  // text.
  EXPECT_EQ(model.cell(0, kColumnRate), "1.5KB/S ");
  // The state text comes from RowState::Downloading; the text written to the state column is
  // ignored.
  EXPECT_EQ(model.cell(0, kColumnState), programText("下载"));
  EXPECT_EQ(model.index(0, kColumnState).data().toString(), QStringLiteral("下载"));
  EXPECT_EQ(model.index(0, kColumnProgress).data().toString(), QStringLiteral("50.00%"));
  EXPECT_EQ(model.progress(0).amount, (TransferAmount{500, 1000}));
  EXPECT_EQ(model.progress(1), RowProgress{}) << "no such row";
  // Row 1 does not exist, so nothing is set and no row is added.
  model.setProgress(1, {RowState::Failed, std::nullopt, 0});  // ignored
  EXPECT_EQ(model.rowCount(), 1);
}

TEST(ResultListModelTest, ShowsTextsAndToolTipsButIsNeverEditable) {
  ResultListModel model;
  model.appendRow();
  model.setCell(0, kColumnTitle, programText("雷声 <b>轰</b>"));
  model.setToolTip(0, programText("连接失败"));
  const QModelIndex title = model.index(0, kColumnTitle);
  // The markup is shown as plain characters.
  EXPECT_EQ(title.data(Qt::DisplayRole).toString(), QStringLiteral("雷声 <b>轰</b>"));
  EXPECT_EQ(title.data(Qt::ToolTipRole).toString(), QStringLiteral("连接失败"));
  // The id column has a tooltip even though none was set for it.
  EXPECT_FALSE(model.index(0, kColumnId).data(Qt::ToolTipRole).toString().isEmpty());
  EXPECT_FALSE(model.flags(title).testFlag(Qt::ItemIsEditable));
  EXPECT_FALSE(model.setData(title, "x", Qt::EditRole));
  EXPECT_FALSE(model.index(1, 0).isValid());
}

TEST(ResultListModelTest, RemovedRowsGoAndTheOthersKeepTheirKeysOrderAndFiles) {
  struct Case {
    const char* name;
    std::vector<int> removed;
    std::vector<int> kept;  // the rows of a list of 6 that remain, in order
    int removals;           // rowsRemoved signals: one per run of neighbouring rows
  };
  // Removing {4, 1, 2, 4} drops the repeat, sorts the rest into the runs [1, 2] and [4], and
  // leaves rows 0, 3 and 5. That gives two rowsRemoved signals. Removing all six in reverse is one
  // run, so one signal. Rows outside 0 to 5 give none.
  const Case cases[] = {
      {"first", {0}, {1, 2, 3, 4, 5}, 1},
      {"last", {5}, {0, 1, 2, 3, 4}, 1},
      {"two runs, out of order, with a repeat", {4, 1, 2, 4}, {0, 3, 5}, 2},
      {"all", {5, 4, 3, 2, 1, 0}, {}, 1},
      {"rows that do not exist", {-1, 6, 99}, {0, 1, 2, 3, 4, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultListModel model;
    std::vector<RowKey> keys;
    for (int row = 0; row < 6; ++row) {
      model.appendRow();
      model.setCell(row, kColumnTitle, std::to_string(row));
      model.setFilePath(row, "/save/" + std::to_string(row) + ".mp3");
      keys.push_back(model.key(row));
    }
    // The spy starts after the six rows are built, so only the removal signals are counted.
    QSignalSpy removed(&model, &ResultListModel::rowsRemoved);
    model.removeRows(c.removed);
    EXPECT_EQ(removed.count(), c.removals);
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.kept.size()));
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      const int row = static_cast<int>(i);
      const int was = c.kept[i];
      EXPECT_EQ(model.cell(row, kColumnTitle), std::to_string(was));
      EXPECT_EQ(model.filePath(row), "/save/" + std::to_string(was) + ".mp3");
      // A kept row keeps its key, and rowOfKey follows it to its new row number.
      EXPECT_EQ(model.key(row), keys[static_cast<std::size_t>(was)]);
      EXPECT_EQ(model.rowOfKey(keys[static_cast<std::size_t>(was)]), row);
    }
    for (const int gone : c.removed) {
      if (gone >= 0 && gone < 6) {
        EXPECT_EQ(model.rowOfKey(keys[static_cast<std::size_t>(gone)]), -1) << gone;
      }
    }
    // A key is never given again, so a removed row's key names no later row.
    model.appendRow();
    // The new row's key is above every earlier key. It also starts with no file path of its own,
    // not one left behind by a removed row.
    EXPECT_GT(model.key(model.rowCount() - 1), keys.back());
    EXPECT_EQ(model.filePath(model.rowCount() - 1), "");
  }
}

}  // namespace
}  // namespace sfx
