// The list's context menu, double-click and Delete key through the whole
// program on the offscreen platform: the real window, the real queue and
// engine against files served from 127.0.0.1, and the record kept between runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "tests/app/program_fixture.h"
#include "ui/result_list_model.h"
#include "ui/status_bar.h"

namespace sfx {
namespace {

namespace fs = std::filesystem;

// The longest the retry batch may run; a batch that never ends fails the test instead of hanging
// it.
constexpr int kRunLimitMs = 20000;

class RowMenuTest : public test::ProgramFixture {
 protected:
  RowMenuTest() : ProgramFixture("row-menu") {}

  QTableView& list() { return *app->mainWindow().list(); }
  ResultListModel& model() { return app->mainWindow().listModel(); }

  // Rows go straight into the window's model, with no harvest; title and link are stored as
  // program text, and only the state is set from the progress.
  int addRow(const char* title, const std::string& url, RowState state) {
    const int row = model().appendRow();
    model().setCell(row, kColumnId, std::to_string(row + 1));
    model().setCell(row, kColumnTitle, programText(title));
    model().setCell(row, kColumnUrl, programText(url));
    model().setProgress(row, {state, std::nullopt, 0});
    return row;
  }

  // As the mouse sends it: a click, then the second press as a double-click.
  void doubleClick(int row) {
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, centreOf(row));
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, centreOf(row));
    QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, centreOf(row));
  }

  // Every click aims at the middle of the row's title cell, in the viewport's coordinates.
  QPoint centreOf(int row) { return list().visualRect(model().index(row, kColumnTitle)).center(); }

  // A right-click on the row, as the user makes it: the press selects the
  // row, then the menu is asked for.
  QMenu& rightClick(int row) {
    // The button press selects the row first, so the menu sees it as the selection; the
    // context-menu event then carries the same point both in the viewport and on the screen.
    QTest::mouseClick(list().viewport(), Qt::RightButton, {}, centreOf(row));
    QContextMenuEvent event(QContextMenuEvent::Mouse, centreOf(row), list().viewport()->mapToGlobal(centreOf(row)));
    QCoreApplication::sendEvent(list().viewport(), &event);
    return *app->mainWindow().rowMenu();
  }

  // The menu's actions by caption; the enabled state of each.
  std::map<QString, bool> enabledActions(QMenu& menu) {
    // Separators have no caption and are skipped; actions are keyed by caption, so two sharing one
    // would show as one entry.
    std::map<QString, bool> enabled;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator()) enabled[action->text()] = action->isEnabled();
    }
    return enabled;
  }

  QAction& action(QMenu& menu, const char* caption) {
    for (QAction* action : menu.actions()) {
      if (action->text() == QString::fromUtf8(caption)) return *action;
    }
    // The test is marked failed, and the first action is handed back so the caller still has one
    // to use.
    ADD_FAILURE() << "no action " << caption;
    return *menu.actions().front();
  }

  std::vector<QString> column(int column) {
    std::vector<QString> texts;
    // The display text of each row in that column, top to bottom.
    for (int row = 0; row < model().rowCount(); ++row) texts.push_back(model().index(row, column).data().toString());
    return texts;
  }
};

TEST_F(RowMenuTest, TheMenuOpensOnTheRowClickedWithWhatAppliesToIt) {
  fs::create_directories(saveFolder);
  const fs::path saved = saveFolder / pathFromUtf8("雨声.mp3");
  std::ofstream(saved) << "rain";
  addRow("雨声", "http://h/雨声.mp3", RowState::Completed);
  app->toolkit().setRowFilePath(0, programText(utf8FromPath(saved)));
  addRow("雷声", "http://h/b.mp3", RowState::Downloading);
  addRow("风声", "http://h/c.mp3", RowState::Failed);
  // 下载选中 applies to any selection, 停止试听 only while a sound plays.
  const auto on = [](bool open, bool retry, bool remove, bool audition) {
    return std::map<QString, bool>{{QStringLiteral("试听"), audition}, {QStringLiteral("停止试听"), false},
                                   {QStringLiteral("打开文件"), open}, {QStringLiteral("打开所在文件夹"), open},
                                   {QStringLiteral("复制链接"), true}, {QStringLiteral("下载选中"), true},
                                   {QStringLiteral("重试"), retry},    {QStringLiteral("删除"), remove}};
  };

  QMenu& menu = rightClick(0);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(app->toolkit().selectedRows(), std::vector<int>{0});
  EXPECT_EQ(enabledActions(menu), on(true, false, true, true));
  action(menu, "复制链接").trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://h/雨声.mp3"));
  action(menu, "打开所在文件夹").trigger();
  ASSERT_EQ(dialogs.opened.size(), 1u);
  // The folder reaches the desktop as GB18030 text; decoded and compared as a path, it is the save
  // folder itself.
  EXPECT_EQ(fs::path(gb18030ToUtf8(dialogs.opened[0]).text), saveFolder);
  menu.close();

  EXPECT_EQ(enabledActions(rightClick(1)), on(false, false, false, false)) << "being downloaded";
  menu.close();
  EXPECT_EQ(enabledActions(rightClick(2)), on(false, true, true, true)) << "failed";
  menu.close();
  // With the file removed, row 0 loses both open actions on the next right-click, since they are
  // judged when the menu opens.
  fs::remove(saved);
  EXPECT_EQ(enabledActions(rightClick(0)), on(false, false, true, true)) << "the file is gone";
  menu.close();
}

TEST_F(RowMenuTest, DoubleClickOpensTheRowsFile) {
  fs::create_directories(saveFolder);
  const fs::path saved = saveFolder / "a.mp3";
  std::ofstream(saved) << "a";
  // A row marked as already saved opens just like a completed one, because double-click goes by
  // the row's file path.
  addRow("a", "http://h/a.mp3", RowState::AlreadySaved);
  addRow("b", "http://h/b.mp3", RowState::NotStarted);
  app->toolkit().setRowFilePath(0, programText(utf8FromPath(saved)));

  // Row 1 names no file, so the double-click opens nothing.
  doubleClick(1);
  EXPECT_TRUE(dialogs.opened.empty()) << "no file for this row";
  doubleClick(0);
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(gb18030ToUtf8(dialogs.opened[0]).text, utf8FromPath(saved));
  EXPECT_TRUE(dialogs.messages.empty());
}

// The kept list follows a deletion: the next run finds the rows that stayed,
// numbered again.
TEST_F(RowMenuTest, TheDeleteKeyRemovesTheSelectedRowAndTheNextRunFindsTheListWithout) {
  addRow("a", "http://h/a.mp3", RowState::Completed);
  addRow("b", "http://h/b.mp3", RowState::Failed);
  addRow("c", "http://h/c.mp3", RowState::NotStarted);
  addRow("d", "http://h/d.mp3", RowState::Downloading);
  // Taken before the deletion, so it shows that the key follows row "c" from index 2 to index 1.
  const RowKey c = model().key(2);

  app->toolkit().selectRow(1);
  list().setFocus();
  QTest::keyClick(&list(), Qt::Key_Delete);
  EXPECT_EQ(column(kColumnTitle), (std::vector<QString>{"a", "c", "d"}));
  EXPECT_EQ(column(kColumnId), (std::vector<QString>{"1", "2", "3"}));
  EXPECT_EQ(model().rowOfKey(c), 1);
  EXPECT_EQ(app->mainWindow().statusBar()->partText(2), QStringLiteral("共3条解析数据！"));

  // After the first deletion, index 2 holds "d", which is downloading.
  app->toolkit().selectRow(2);  // being downloaded: stays
  QTest::keyClick(&list(), Qt::Key_Delete);
  EXPECT_EQ(model().rowCount(), 3);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, programText("正在下载的行不能删除！"));

  // The right-click selects "a", so 删除 removes it and leaves c and d.
  rightClick(0);
  action(*app->mainWindow().rowMenu(), "删除").trigger();
  EXPECT_EQ(column(kColumnTitle), (std::vector<QString>{"c", "d"}));

  app.reset();  // the exit routine writes the list
  AppState nextState;
  ApplicationParts parts;
  parts.dialogs = &dialogs;
  parts.recordPath = (dataFolder / "record.sqlite").string();
  // A second program on the same record file; it loads the list the first one kept, with "d" among
  // the rows and the numbers starting again from 1.
  Application next(nextState, std::move(parts));
  next.start();
  ResultListModel& kept = next.mainWindow().listModel();
  ASSERT_EQ(kept.rowCount(), 2);
  EXPECT_EQ(kept.cell(0, kColumnTitle), "c");
  EXPECT_EQ(kept.cell(0, kColumnId), "1");
  EXPECT_EQ(kept.cell(1, kColumnTitle), "d");
  EXPECT_EQ(kept.cell(1, kColumnId), "2");
}

// 重试 of the menu fetches the failed row through the queue; the row then
// names its saved file, which the menu opens.
TEST_F(RowMenuTest, RetryFromTheMenuFetchesTheFailedRowWhoseFileThenOpens) {
  serveFile("/a.mp3", "abc");
  // Row 0 is completed and its link cannot be reached, so the retry must fetch only row 1.
  addRow("a", "http://h/a.mp3", RowState::Completed);
  addRow("t", server.url("/a.mp3"), RowState::Failed);
  const bool ended = runUntilMessage(
      [&] {
        // With a trailing "/" this time; the other test leaves it off.
        type("编辑框_保存路径", saveFolder.string() + "/");
        type("编辑框_检测周期", "20");
        action(rightClick(1), "重试").trigger();
      },
      programText("列表文件下载完成！"), kRunLimitMs);
  ASSERT_TRUE(ended) << "the batch did not end";
  EXPECT_EQ(column(kColumnState), (std::vector<QString>{QStringLiteral("完成"), QStringLiteral("完成")}));
  // The file takes its name from the row's title "t".
  EXPECT_EQ(test::readFile(saveFolder / "t.mp3"), "abc");
  // Only one file in the folder, so the completed row was not fetched again.
  EXPECT_EQ(std::distance(fs::directory_iterator(saveFolder), fs::directory_iterator()), 1) << "only the one row";

  // After the retry the row names its saved file, so the menu's 打开文件 now opens it.
  action(rightClick(1), "打开文件").trigger();
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(fs::path(gb18030ToUtf8(dialogs.opened[0]).text), saveFolder / "t.mp3");
}

TEST_F(RowMenuTest, TheWindowCarriesTheProgramsIconInEverySize) {
  const QList<QSize> sizes = app->mainWindow().windowIcon().availableSizes();
  // Each of the seven square sizes must be among the icon's sizes.
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

}  // namespace
}  // namespace sfx
