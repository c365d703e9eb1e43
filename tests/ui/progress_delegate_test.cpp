#include "ui/progress_delegate.h"

#include <gtest/gtest.h>

#include <QTableView>
#include <optional>

#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/result_list_model.h"

namespace sfx {
namespace {

TEST(ProgressDelegate, OnlyTheProgressCellOfARowBeingFetchedIsABar) {
  struct Case {
    const char* name;
    const char* progress;
    const char* state;
    int column;
    std::optional<double> bar;
  };
  const Case cases[] = {
      {"being fetched", "37.5%", "下载", kColumnProgress, 37.5},
      {"just begun", "0.00%", "下载", kColumnProgress, 0.0},
      {"past the end is full", "150.00%", "下载", kColumnProgress, 100.0},
      {"length not announced", "-", "下载", kColumnProgress, std::nullopt},
      {"completed", "100%", "完成", kColumnProgress, std::nullopt},
      {"failed", "42.00%", "失败", kColumnProgress, std::nullopt},
      {"paused", "42.00%", "暂停", kColumnProgress, std::nullopt},
      {"another column", "37.5%", "下载", kColumnRate, std::nullopt},
      {"not a number", "abc%", "下载", kColumnProgress, std::nullopt},
  };
  ResultListModel model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = model.appendRow();
    model.setCell(row, kColumnProgress, c.progress);
    model.setCell(row, kColumnRate, c.progress);
    model.setCell(row, kColumnState, fromQString(QString::fromUtf8(c.state)));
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
  for (const char* state : {"下载", "完成"}) {
    const int row = model.appendRow();
    model.setCell(row, kColumnProgress, "50.00%");
    model.setCell(row, kColumnState, fromQString(QString::fromUtf8(state)));
  }
  window.show();
  const QImage shot = list->viewport()->grab().toImage();
  const QRect bar = list->visualRect(model.index(0, kColumnProgress));
  const QRect text = list->visualRect(model.index(1, kColumnProgress));
  ASSERT_FALSE(bar.isEmpty());
  ASSERT_EQ(bar.size(), text.size());
  EXPECT_TRUE(shot.copy(bar) != shot.copy(text)) << "the bar cell and the text cell look alike";
}

}  // namespace
}  // namespace sfx
