// The whole program on the offscreen platform: the real windows, page fetch
// and engine against a site served from 127.0.0.1, driven by clicks.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "platform/encoding.h"
#include "ports/toolkit.h"
#include "tests/app/program_fixture.h"
#include "tests/support/hostile_servers.h"
#include "ui/main_window.h"
#include "ui/status_bar.h"

namespace sfx {
namespace {

using test::listingItem;
using test::readFile;
namespace fs = std::filesystem;

// Upper bound of the whole run: a fault shows as a failure, not a hung test.
constexpr int kRunLimitMs = 20000;

class ProgramTest : public test::ProgramFixture {
 protected:
  ProgramTest() : ProgramFixture("program") {
    files = {{"/media/rain.mp3", std::string(300000, 'r')},
             {"/media/thunder.mp3", std::string(1000, 't')},
             {"/media/wind.mp3", std::string(70000, 'w')}};
    for (const auto& [path, body] : files) serveFile(path, body);
    // Page 1 names page 2 as the last page in its pager; its audio URLs have no scheme.
    servePage("/list_0_0_1.html",
              "<html><body><ul>\n" + listingItem("雨声", origin() + "/media/rain.mp3") +
                  listingItem("雷声", origin() + "/media/thunder.mp3") +
                  "</ul>\n<div class=\"pager\"><a href=\"/list_0_0_1.html\">1</a><span class=\"ell\">...</span>"
                  "<a href=\"/list_0_0_2.html\">2</a><a href=\"/list_0_0_2.html\">下一页</a></div>\n</body></html>\n");
    servePage("/list_0_0_2.html", "<html><body><ul>\n" + listingItem("风/声", "http:" + origin() + "/media/wind.mp3") +
                                      "</ul></body></html>\n");
  }

  std::map<std::string, std::string> files;
};

TEST_F(ProgramTest, HarvestsTheListingAndDownloadsEveryFileIntoTheSaveFolder) {
  const std::string done = programText("列表文件下载完成！");
  const bool ended = runUntilMessage(
      [&] {
        type("编辑框_链接", server.url("/list_0_0_1.html"));
        click("按钮_解析页码");
        ASSERT_TRUE(waitUntil([&] { return app->toolkit().editText(EditBox::EndPage) == "2"; }));
        click("按钮_解析");
        ASSERT_TRUE(waitUntilHarvestEnds());
        type("编辑框_保存路径", saveFolder.string());  // no trailing "/": the files still go inside
        type("编辑框_检测周期", "20");
        click("按钮_下载");
      },
      done, kRunLimitMs);
  ASSERT_TRUE(ended) << "the batch did not end";

  Toolkit& ui = app->toolkit();
  EXPECT_EQ(ui.editText(EditBox::EndPage), "2");
  ASSERT_EQ(ui.rowCount(), 3);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(ui.cellText(0, kColumnUrl), origin + "/media/rain.mp3");
  EXPECT_EQ(ui.cellText(2, kColumnTitle), programText("风/声"));
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ui.cellText(row, kColumnId), std::to_string(row + 1));
    EXPECT_EQ(ui.cellText(row, kColumnProgress), "100%");
    EXPECT_EQ(ui.cellText(row, kColumnRate), "-");
    EXPECT_EQ(ui.cellText(row, kColumnState), programText("完成"));
  }
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0].text, programText("解析完成！"));
  EXPECT_EQ(dialogs.messages[1].text, done);

  EXPECT_EQ(readFile(saveFolder / pathFromUtf8("雨声.mp3")), files["/media/rain.mp3"]);
  EXPECT_EQ(readFile(saveFolder / pathFromUtf8("雷声.mp3")), files["/media/thunder.mp3"]);
  EXPECT_EQ(readFile(saveFolder / pathFromUtf8("风_声.mp3")), files["/media/wind.mp3"]);
  EXPECT_EQ(std::distance(fs::directory_iterator(saveFolder), fs::directory_iterator()), 3);
}

// A link whose 99 pages all fail raises the zero-match box for each. A close
// asked (as the title bar's button asks it) while the first box is up must
// end the harvest after that box: Qt drops a close aimed at a window that a
// box blocks, and without the program's care the next box would come at once.
TEST_F(ProgramTest, ACloseAskedWhileABoxIsUpEndsTheHarvestAfterThatBox) {
  MainWindow& window = app->mainWindow();
  bool boxShown = false;
  dialogs.whileMessageShown = [&] {
    if (std::exchange(boxShown, true)) return;
    // To Qt a message box is a window modal for the whole program.
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &box, [&] {
      QWindowSystemInterface::handleCloseEvent(window.windowHandle());
      QWindowSystemInterface::flushWindowSystemEvents();
      EXPECT_TRUE(window.isVisible()) << "the window closed under the box";
      box.accept();
    });
    box.exec();
  };
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timedOut = true;
    window.close();
  });
  watchdog.start(kRunLimitMs);
  QTimer::singleShot(0, [&] {
    type("编辑框_链接", server.url("/missing_0_0_1.html"));
    type("编辑框_起始页码", "1");
    type("编辑框_终止页码", "99");
    click("按钮_解析");
  });
  EXPECT_EQ(app->run(), 0);

  EXPECT_FALSE(timedOut) << "the window did not close";
  EXPECT_FALSE(window.isOpen());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, programText("匹配失败，请检检查正则语句是否有误，数量：0"));
  // The pages on their way when the box came, and none after.
  const std::size_t asked = requested().size();
  EXPECT_LE(asked, 2u * kDefaultConcurrentTransfers);
  QTest::qWait(200);
  EXPECT_EQ(requested().size(), asked) << "pages were still asked for after the close";
}

// The harvest of a site that never answers: 按钮_解析 reads 停止 while the
// pages are on their way, and a click on it stops the harvest at once.
TEST_F(ProgramTest, TheParseButtonStopsAHarvestWhosePagesNeverCome) {
  test::RawServer silent(test::neverAnswers());
  QPushButton* parse = app->mainWindow().findChild<QPushButton*>(QStringLiteral("按钮_解析"));
  ASSERT_NE(parse, nullptr);
  type("编辑框_链接", silent.url("/list_0_0_1.html"));
  type("编辑框_起始页码", "1");
  type("编辑框_终止页码", "99");
  click("按钮_解析");
  EXPECT_EQ(parse->text(), QStringLiteral("停止"));
  ASSERT_TRUE(waitUntil([&] { return !silent.requests().empty(); }));

  click("按钮_解析");
  EXPECT_EQ(parse->text(), QStringLiteral("解析页面"));
  EXPECT_EQ(app->mainWindow().statusBar()->partText(1), QStringLiteral("共99页数据，已停止解析！"));
  QTest::qWait(100);  // anything still on its way would arrive now
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(app->toolkit().rowCount(), 0);
}

}  // namespace
}  // namespace sfx
