// The list and the typed fields kept between runs, through the whole
// program on the offscreen platform: one run ends, the next finds them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/encoding.h"
#include "platform/sqlite_store.h"
#include "tests/ui/recording_dialogs.h"
#include "ui/main_window.h"
#include "ui/result_list_model.h"
#include "ui/status_bar.h"

namespace sfx {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  // Replaces the AppState that the last Application was built on, so the first test lets its first
  // Application end, by leaving a scope, before it calls this again.
  std::unique_ptr<Application> startRun() {
    state = std::make_unique<AppState>();
    ApplicationParts parts;
    parts.dialogs = &dialogs;
    parts.recordPath = recordPath;
    auto app = std::make_unique<Application>(*state, std::move(parts));
    app->start();
    return app;
  }
  // A failed ASSERT_NE returns only from this helper, so the test goes on and reports both the
  // missing box name and whatever fails after it.
  void type(Application& app, const char* box, const QString& text) {
    QLineEdit* edit = app.mainWindow().findChild<QLineEdit*>(QString::fromUtf8(box));
    ASSERT_NE(edit, nullptr) << box;
    edit->clear();
    edit->insert(text);
  }
  // A row whose transfer got half way, at 1 KB/S when last seen.
  void addRow(Application& app, const char* title, const char* url, RowState state, const char* toolTip,
              const FailureReason& reason = {}, const std::string& filePath = {}) {
    ResultListModel& list = app.mainWindow().listModel();
    const int row = list.appendRow();
    // The id is one more than the row index: the fourth row added gets "4", and the second run
    // checks that it comes back unchanged.
    list.setCell(row, kColumnId, std::to_string(row + 1));
    list.setCell(row, kColumnTitle, programText(title));
    list.setCell(row, kColumnUrl, url);
    // Every row is stored at 500 of 1000 bytes and 1024 B/s, so what the next run shows depends on
    // the state alone: Completed reads 100%, Stopped keeps 50.00%, Failed reads "-", and the rate
    // shows "-" in each reloaded case checked.
    list.setProgress(row, {state, TransferAmount{500, 1000}, 1024, reason});
    list.setToolTip(row, toolTip);
    list.setFilePath(row, filePath);
  }
  // Returns the progress, rate and state texts together, so one comparison checks all three
  // columns of a row.
  static std::vector<std::string> progressTexts(const ResultListModel& list, int row) {
    return {list.cell(row, kColumnProgress), list.cell(row, kColumnRate), list.cell(row, kColumnState)};
  }

  // Must stay declared before recordPath, which is built from it in member order; the folder is
  // removed when the test ends, so each test starts with no record.
  QTemporaryDir folder;
  // The data subfolder is not made here; the test of an unusable record creates it itself before
  // writing there.
  const std::string recordPath = folder.filePath("data/record.sqlite").toStdString();
  test::RecordingDialogs dialogs;
  // Kept by the fixture so the test can read what loading put into it after the second run starts.
  std::unique_ptr<AppState> state;
};

TEST_F(SessionTest, TheNextRunFindsTheListAndTheTypedFields) {
  {
    auto app = startRun();
    type(*app, "编辑框_链接", "http://127.0.0.1/list_0_0_1.html");
    type(*app, "编辑框_页面正则", QStringLiteral("<a>(.*?)</a><b>(.*?)</b>"));
    type(*app, "编辑框_起始页码", "3");
    type(*app, "编辑框_终止页码", "7");
    type(*app, "编辑框_页码变量", "0_0_9");
    type(*app, "编辑框_检测周期", "50");
    type(*app, "编辑框_保存路径", QStringLiteral("/srv/音效/"));
    // The concurrency is a spin box, not a line edit, so it is set directly rather than through
    // type.
    app->mainWindow().concurrencyBox()->setValue(9);
    addRow(*app, "雨声", "http://h/a.mp3", RowState::Completed, "", {}, programText("/srv/音效/雨声.mp3"));
    // Only row 0 gets a source page; row 1 is checked to come back with none, which shows the page
    // is kept per row.
    app->mainWindow().listModel().setSourcePage(0, "http://h/list_0_0_2.html");  // the page it was harvested from
    addRow(*app, "雷声", "http://h/b.mp3", RowState::Failed, "", {ReasonCode::Silent, 20000});
    addRow(*app, "风声", "http://h/c.mp3", RowState::Downloading, "");
    addRow(*app, "水声", "http://h/d.mp3", RowState::AlreadySaved, "d.mp3", {}, programText("/srv/音效/水声.mp3"));
    addRow(*app, "鸟声", "http://h/e.mp3", RowState::Stopped, "");
    addRow(*app, "虫声", "http://h/f.mp3", RowState::Retrying, "HTTP 503");
  }  // the exit routine writes what the last moment changed
  auto app = startRun();
  MainWindow& window = app->mainWindow();
  EXPECT_EQ(window.edit(EditBox::Link)->text(), "http://127.0.0.1/list_0_0_1.html");
  EXPECT_EQ(window.edit(EditBox::PagePattern)->text(), QStringLiteral("<a>(.*?)</a><b>(.*?)</b>"));
  EXPECT_EQ(window.edit(EditBox::StartPage)->text(), "3");
  EXPECT_EQ(window.edit(EditBox::EndPage)->text(), "7");
  EXPECT_EQ(window.edit(EditBox::PageVariable)->text(), "0_0_9");
  EXPECT_EQ(window.edit(EditBox::CheckPeriod)->text(), "50");
  EXPECT_EQ(window.edit(EditBox::SavePath)->text(), QStringLiteral("/srv/音效/"));
  // The save path read back also reaches AppState, in the program's text encoding.
  EXPECT_EQ(state->savePath, programText("/srv/音效/"));
  EXPECT_EQ(window.concurrencyBox()->value(), 9);

  using Texts = std::vector<std::string>;
  ResultListModel& list = window.listModel();
  // All six rows come back, whatever state each one was in.
  ASSERT_EQ(list.rowCount(), 6);
  EXPECT_EQ(list.cell(0, kColumnTitle), programText("雨声"));
  EXPECT_EQ(progressTexts(list, 0), (Texts{"100%", "-", programText("完成")}));
  EXPECT_EQ(list.filePath(0), programText("/srv/音效/雨声.mp3"));  // 打开文件 still opens it
  EXPECT_EQ(list.sourcePage(0), "http://h/list_0_0_2.html") << "its Referer for a download in this run";
  EXPECT_EQ(list.sourcePage(1), "");
  // A failed row shows no progress, and its reason in the user's words.
  EXPECT_EQ(progressTexts(list, 1), (Texts{"-", "-", programText("失败")}));
  EXPECT_EQ(list.progress(1).reason, (FailureReason{ReasonCode::Silent, 20000}));
  EXPECT_EQ(list.index(1, kColumnTitle).data(Qt::ToolTipRole).toString(),
            QStringLiteral("接收超时：20秒内没有收到数据"));
  EXPECT_EQ(list.filePath(1), "");
  // A row that was running when the run ended starts afresh.
  EXPECT_EQ(list.progress(2), RowProgress{});
  EXPECT_EQ(progressTexts(list, 2), (Texts{"", "", ""}));
  EXPECT_EQ(progressTexts(list, 3), (Texts{"100%", "-", programText("已下载")}));
  EXPECT_EQ(list.toolTip(3), "d.mp3");
  EXPECT_EQ(list.filePath(3), programText("/srv/音效/水声.mp3"));
  EXPECT_EQ(list.cell(3, kColumnId), "4");
  // A stopped row keeps its 500 of 1000 bytes, shown as 50.00%.
  EXPECT_EQ(progressTexts(list, 4), (Texts{"50.00%", "-", programText("已停止")}));
  // A retrying row counts as running, so like the downloading row it comes back with default
  // progress.
  EXPECT_EQ(list.progress(5), RowProgress{});
  EXPECT_EQ(state->currentRow, 5);
  EXPECT_EQ(window.statusBar()->partText(2), QStringLiteral("共6条解析数据！"));
  EXPECT_TRUE(dialogs.messages.empty());
}

// What changes during a run is written a moment later, without waiting for
// the end: a run that crashes after that moment loses nothing.
TEST_F(SessionTest, ChangesAreKeptAMomentLaterWithoutAnExit) {
  auto app = startRun();
  addRow(*app, "a", "http://h/a.mp3", RowState::Completed, "");
  // A second store opened on the same file reads the rows; qWaitFor keeps the event loop turning,
  // so the delayed write can run, for up to 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SqliteStore(recordPath, {}).rows().size() == 1u; }, 5000));
  // An unknown total and a zero rate must compare equal after being written and read back.
  const RowProgress failed{RowState::Failed, TransferAmount{7, std::nullopt}, 0};
  app->mainWindow().listModel().setProgress(0, failed);
  // Waiting for both rows checks the change to row 0 and the new row in one look.
  addRow(*app, "b", "http://h/b.mp3", RowState::NotStarted, "");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<SessionRow> rows = SqliteStore(recordPath, {}).rows();
        return rows.size() == 2u && rows[0].progress == failed;
      },
      5000));
  // Clearing the list must also empty the record.
  app->mainWindow().listModel().clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return SqliteStore(recordPath, {}).rows().empty(); }, 5000));
}

TEST_F(SessionTest, ARecordThatCannotBeUsedIsSaidOnceAndTheProgramGoesOn) {
  std::filesystem::create_directories(std::filesystem::path(recordPath).parent_path());
  // Five thousand bytes that are not an SQLite database, placed where the record is expected.
  std::ofstream(recordPath, std::ios::binary) << std::string(5000, 'z');
  auto app = startRun();
  // Lets a message queued during start be delivered before the test counts.
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].flags, kIconWarning);
  EXPECT_EQ(dialogs.messages[0].title, programText("提醒"));
  const std::string text = dialogs.messages[0].text;
  // rfind with a start position of 0 matches only at the beginning, so the text must open with
  // these words.
  EXPECT_EQ(text.rfind(programText("下载记录无法使用"), 0), 0u) << text;
  EXPECT_NE(text.find(programText(recordPath)), std::string::npos);
  EXPECT_NE(text.find(programText("下载记录已损坏")), std::string::npos) << text;
  // Nothing is kept, and nothing more is said.
  addRow(*app, "a", "http://h/a.mp3", RowState::NotStarted, "");
  // Gives any delayed write time to run and fail; it must not bring a second message.
  QTest::qWait(1500);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  // The list still works in memory.
  EXPECT_EQ(app->mainWindow().listModel().rowCount(), 1);
}

}  // namespace
}  // namespace sfx
