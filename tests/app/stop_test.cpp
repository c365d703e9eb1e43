// The 停止 control through the real window: 下载 turns into 停止 while a
// batch runs, and its click stops the transfer in flight at once.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/encoding.h"
#include "ports/toolkit.h"
#include "tests/app/program_fixture.h"

namespace sfx {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitLimitMs = 10000;

class StopTest : public test::ProgramFixture {
 protected:
  StopTest() : ProgramFixture("stop") {}

  void addRow(const std::string& title, const std::string& url) {
    Toolkit& ui = app->toolkit();
    const int row = ui.appendRow();
    ui.setCell(row, kColumnId, std::to_string(row + 1));
    ui.setCell(row, kColumnTitle, programText(title));
    ui.setCell(row, kColumnUrl, url);
  }

  // Runs the event loop until `done` holds; false after kWaitLimitMs.
  bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(kWaitLimitMs, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
  }

  QString downloadCaption() { return app->mainWindow().findChild<QPushButton*>(QStringLiteral("按钮_下载"))->text(); }
  std::string state(int row) { return app->toolkit().cellText(row, kColumnState); }

  // The files a user sees in the save folder (hidden part files aside).
  int visibleFiles() {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(saveFolder))
      count += entry.path().filename().string().starts_with(".") ? 0 : 1;
    return count;
  }
};

TEST_F(StopTest, StopEndsTheTransferInFlightAndStartsNoOtherRow) {
  serveDrippingFile("/media/endless.mp3");
  serveFile("/media/short.mp3", "short");
  addRow("长", server.url("/media/endless.mp3"));
  addRow("短", server.url("/media/short.mp3"));
  app->mainWindow().concurrencyBox()->setValue(1);
  type("编辑框_保存路径", saveFolder.string());
  type("编辑框_检测周期", "20");

  EXPECT_EQ(downloadCaption(), QStringLiteral("下载"));
  click("按钮_下载");
  EXPECT_EQ(downloadCaption(), QStringLiteral("停止"));
  // Bytes flow: the row reads 下载 at the first progress tick.
  ASSERT_TRUE(runUntil([&] { return state(0) == programText("下载"); }));

  click("按钮_下载");
  EXPECT_EQ(downloadCaption(), QStringLiteral("下载"));
  ASSERT_TRUE(runUntil([&] { return state(0) == programText("已停止"); })) << "the transfer did not stop";
  EXPECT_TRUE(runUntil([] { return true; }));  // a moment for anything that would still start
  EXPECT_EQ(state(1), "") << "no row starts after a stop";
  EXPECT_EQ(visibleFiles(), 0) << "nothing half-written under a file's name";
  EXPECT_TRUE(dialogs.messages.empty()) << "no end message after a stop";
  EXPECT_EQ(app->toolkit().cellText(0, kColumnRate), "-");
}

}  // namespace
}  // namespace sfx
