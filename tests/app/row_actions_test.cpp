// The list's row actions over the in-memory toolkit: which apply to a
// selection, and what each does.
#include "app/row_actions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "tests/support/fake_toolkit.h"
#include "tests/ui/recording_dialogs.h"

namespace sfx {
namespace {

// Whether OpenFile, OpenFolder, CopyLinks, Retry and Delete are enabled.
using Enabled = std::array<bool, 5>;
// The order matches Enabled, so menuFor reads the flag of kActions[i] into enabled[i]; keep both
// in step when an action is added.
constexpr RowAction kActions[] = {RowAction::OpenFile, RowAction::OpenFolder, RowAction::CopyLinks, RowAction::Retry,
                                  RowAction::Delete};

// Six rows over the in-memory toolkit, one per case the actions tell apart; the tests and the case
// table pick them by index, so SetUp's order is fixed.
class RowActionsTest : public ::testing::Test {
 protected:
  // Rows by index: 0 a completed row whose file exists, 1 a completed row whose file was never
  // written, 2 failed, 3 downloading, 4 retrying, 5 with no link.
  void SetUp() override {
    // A saved file whose name is not ASCII, to see the program text become a file name.
    savedUtf8 = folder.filePath(QStringLiteral("雨声.mp3")).toStdString();
    // The file is written through pathFromUtf8 so the Chinese name lands on disk as itself, while
    // the row keeps the program-text form in `saved`.
    std::ofstream(pathFromUtf8(savedUtf8)) << "rain";
    saved = programText(savedUtf8);
    addRow("http://h/rain.mp3", RowState::Completed, saved);
    // Nothing is written at this path, so the row stands for a file deleted since it was saved.
    addRow("http://h/gone.mp3", RowState::Completed, programText(folder.filePath("gone.mp3").toStdString()));
    addRow("http://h/failed.mp3", RowState::Failed, "");
    addRow("http://h/running.mp3", RowState::Downloading, "");
    addRow("http://h/retrying.mp3", RowState::Retrying, "");
    addRow("", RowState::NotStarted, "");
  }

  void addRow(const std::string& url, RowState state, const std::string& filePath) {
    // appendRow gives the new index, so the ID column reads 1 to 6 like the program's own
    // numbering.
    const int row = ui.appendRow();
    ui.setCell(row, kColumnId, std::to_string(row + 1));
    ui.setCell(row, kColumnUrl, url);
    // Only the state matters to the actions; the other two fields stay empty and zero.
    ui.setRowProgress(row, {state, std::nullopt, 0});
    ui.setRowFilePath(row, filePath);
  }

  Enabled menuFor(std::vector<int> selection) {
    ui.selection = std::move(selection);
    // Cleared so an action the handler forgot to set cannot keep its value from an earlier call
    // and still pass the count check below.
    ui.rowActions.clear();
    onRowMenuRequested(ui);
    Enabled enabled{};
    for (std::size_t i = 0; i < std::size(kActions); ++i) {
      EXPECT_EQ(ui.rowActions.count(kActions[i]), 1u) << "every action is set, none left as it was";
      enabled[i] = ui.rowActions[kActions[i]];
    }
    return enabled;
  }

  void choose(RowAction action, std::vector<int> selection) {
    ui.selection = std::move(selection);
    onRowAction(ui, dialogs, state, action);
  }

  // The ID column top to bottom, to see the numbering after a deletion.
  std::vector<std::string> ids() {
    std::vector<std::string> result;
    for (int row = 0; row < ui.rowCount(); ++row) result.push_back(ui.cellText(row, kColumnId));
    return result;
  }

  QTemporaryDir folder;
  std::string savedUtf8;
  std::string saved;  // program text
  test::FakeToolkit ui;
  test::RecordingDialogs dialogs;
  AppState state;
};

TEST_F(RowActionsTest, TheMenuOffersWhatAppliesToTheSelection) {
  struct Case {
    const char* name;
    std::vector<int> selection;
    Enabled enabled;  // open file, open folder, copy links, retry, delete
  };
  // The several-row cases show the rules: open file and folder only for one row, retry when any
  // selected row failed, delete off as soon as one selected row is downloading, copy links when
  // any has a link.
  const Case cases[] = {
      {"nothing selected", {}, {false, false, false, false, false}},
      {"a saved file", {0}, {true, true, true, false, true}},
      {"a file gone since", {1}, {false, false, true, false, true}},
      {"a failed row", {2}, {false, false, true, true, true}},
      {"a row being downloaded", {3}, {false, false, true, false, false}},
      {"a row being retried", {4}, {false, false, true, false, false}},
      {"a row without a link", {5}, {false, false, false, false, true}},
      {"several rows, one running", {0, 2, 3}, {false, false, true, true, false}},
      {"several rows, none running", {0, 5}, {false, false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menuFor(c.selection), c.enabled);
  }
}

// The desktop gets GB18030 text, so it is decoded back to UTF-8 to compare; the folder is the
// saved file's parent, and the double-click hands over the row's stored path unchanged.
TEST_F(RowActionsTest, OpenHandsTheFileOrItsFolderToTheDesktop) {
  choose(RowAction::OpenFile, {0});
  choose(RowAction::OpenFolder, {0});
  ASSERT_EQ(dialogs.opened.size(), 2u);
  EXPECT_EQ(gb18030ToUtf8(dialogs.opened[0]).text, savedUtf8);
  EXPECT_EQ(gb18030ToUtf8(dialogs.opened[1]).text, folder.path().toStdString());
  EXPECT_TRUE(ui.messages.empty());

  onRowDoubleClick(ui, dialogs, 0);
  ASSERT_EQ(dialogs.opened.size(), 3u);
  EXPECT_EQ(dialogs.opened[2], saved);
}

// The menu's check is not trusted at click time: the file is looked for again, and its absence is
// a warning naming the path instead of a call to the desktop.
TEST_F(RowActionsTest, OpenSaysWhyWhenTheFileIsGoneOrTheDesktopWillNot) {
  // Deleted between the menu opening and the click.
  ASSERT_EQ(menuFor({0})[0], true);
  std::filesystem::remove(pathFromUtf8(savedUtf8));
  choose(RowAction::OpenFile, {0});
  EXPECT_TRUE(dialogs.opened.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, programText("文件已不存在：") + saved);
  EXPECT_EQ(ui.messages[0].flags, kIconWarning);

  std::ofstream(pathFromUtf8(savedUtf8)) << "rain";
  // With the desktop refusing, the message is an error naming the folder that was asked for.
  dialogs.desktopOpens = false;
  choose(RowAction::OpenFolder, {0});
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, programText("无法打开：" + folder.path().toStdString()));
  EXPECT_EQ(ui.messages[1].flags, kIconError);
}

TEST_F(RowActionsTest, DoubleClickOnARowWithoutASavedFileDoesNothing) {
  // Rows 1, 2 and 5 have no file to open or a missing one, and 99 and -1 lie outside the list;
  // none of them opens anything or shows a message.
  for (const int row : {1, 2, 5, 99, -1}) onRowDoubleClick(ui, dialogs, row);
  EXPECT_TRUE(dialogs.opened.empty());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RowActionsTest, CopyLinksPutsTheSelectedLinksOnePerLine) {
  // Row 5's empty link is skipped; the rest are joined by "\n" with none after the last.
  choose(RowAction::CopyLinks, {0, 2, 5});
  EXPECT_EQ(ui.clipboard, "http://h/rain.mp3\nhttp://h/failed.mp3");
  choose(RowAction::CopyLinks, {5});  // nothing to copy: the clipboard keeps what it had
  EXPECT_EQ(ui.clipboard, "http://h/rain.mp3\nhttp://h/failed.mp3");
}

TEST_F(RowActionsTest, DeleteKeepsTheOtherRowsKeysAndNumbersThemAgain) {
  const RowKey failed = ui.rowKey(2);
  const RowKey last = ui.rowKey(5);
  // Deleting row 1 shifts every row below it up by one: the failed row's key moves from 2 to 1 and
  // the last from 5 to 4, and the IDs are renumbered from 1.
  choose(RowAction::Delete, {1});
  EXPECT_EQ(ui.rowCount(), 5);
  EXPECT_EQ(ui.rowOfKey(failed), 1);
  EXPECT_EQ(ui.rowOfKey(last), 4);
  EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(ui.rowFilePath(1), "") << "the files stay with their rows";
  EXPECT_EQ(ui.rowFilePath(0), saved);
  EXPECT_EQ(ui.status[2], programText("共5条解析数据！"));
  EXPECT_EQ(state.currentRow, 4);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RowActionsTest, DeleteLeavesRowsBeingDownloaded) {
  // Both a downloading row alone and a retrying row beside a completed one refuse the whole
  // deletion: no row goes, and one message is shown per attempt.
  for (const std::vector<int>& selection : {std::vector<int>{3}, std::vector<int>{0, 4}}) {
    ui.messages.clear();
    choose(RowAction::Delete, selection);
    EXPECT_EQ(ui.rowCount(), 6);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, programText("正在下载的行不能删除！"));
  }
  ui.messages.clear();
  choose(RowAction::Delete, {});  // the key with nothing selected
  EXPECT_EQ(ui.rowCount(), 6);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RowActionsTest, RetryNamesTheFailedRowsOfTheSelection) {
  ui.selection = {0, 2, 3};
  // Only the Failed row of the selection comes back, by key; completed rows, present or gone, give
  // nothing.
  EXPECT_EQ(failedSelectedRows(ui), std::vector<RowKey>{ui.rowKey(2)});
  ui.selection = {0, 1};
  EXPECT_TRUE(failedSelectedRows(ui).empty());
}

}  // namespace
}  // namespace sfx
