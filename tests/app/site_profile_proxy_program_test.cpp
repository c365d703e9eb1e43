// The whole program behind a proxy typed in the 设置 window: Debian's
// tinyproxy started on 127.0.0.1, proving through its log that the listing
// page and the files went through it; and proxies that refuse or ask for a
// password the profile lacks, which fail each row with the reason while the
// batch runs to its end. Left out of the Windows build: the proxies are
// Linux processes the test starts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "ports/failure_reason.h"
#include "ports/site_profile.h"
#include "ports/toolkit.h"
#include "tests/app/program_fixture.h"
#include "tests/support/proxy_process.h"
#include "tests/support/test_socket.h"
#include "ui/result_list_model.h"
#include "ui/site_settings_window.h"

namespace sfx {
namespace {

using test::listingItem;
using test::ProxyProcess;
using test::readFile;

constexpr int kRunLimitMs = 20000;

class SiteProfileProxyProgramTest : public test::ProgramFixture {
 protected:
  SiteProfileProxyProgramTest() : ProgramFixture("site-proxy") {
    serveFile("/files/a.mp3", std::string(40000, 'a'));
    serveFile("/files/b.mp3", std::string(3000, 'b'));
    servePage("/list_0_0_1.html",
              "<ul>" + listingItem("a", site("/files/a.mp3")) + listingItem("b", site("/files/b.mp3")) + "</ul>");
  }

  [[nodiscard]] std::string site(const std::string& path) const { return server.url(path); }

  // Opens the 设置 window on the link's site, types an HTTP proxy and saves.
  void setHttpProxy(const std::string& address, const std::string& user = {}, const std::string& password = {}) {
    click("按钮_设置");
    SiteSettingsWindow* window = app->settingsWindow();
    ASSERT_NE(window, nullptr);
    window->findChild<QComboBox*>(QStringLiteral("组合框_代理"))->setCurrentIndex(static_cast<int>(ProxyKind::Http));
    const std::pair<const char*, std::string> boxes[] = {
        {"编辑框_代理地址", address}, {"编辑框_代理用户", user}, {"编辑框_代理密码", password}};
    for (const auto& [name, text] : boxes) {
      QLineEdit* edit = window->findChild<QLineEdit*>(QString::fromUtf8(name));
      ASSERT_NE(edit, nullptr) << name;
      edit->setText(QString::fromStdString(text));
    }
    window->findChild<QPushButton*>(QStringLiteral("按钮_保存"))->click();
    window->close();
  }
};

TEST_F(SiteProfileProxyProgramTest, TheListingPageAndTheFilesGoThroughTheProxyTypedInTheSettingsWindow) {
  ProxyProcess proxy = ProxyProcess::tinyproxy(root.string());
  const std::string done = programText("列表文件下载完成！");
  const bool ended = runUntilMessage(
      [&] {
        type("编辑框_链接", site("/list_0_0_1.html"));
        type("编辑框_终止页码", "1");
        setHttpProxy("127.0.0.1:" + std::to_string(proxy.port()));
        click("按钮_解析");
        ASSERT_TRUE(waitUntilHarvestEnds());
        type("编辑框_保存路径", saveFolder.string());
        type("编辑框_检测周期", "20");
        click("按钮_下载");
      },
      done, kRunLimitMs);
  ASSERT_TRUE(ended) << "the batch did not end";
  ASSERT_EQ(app->toolkit().rowCount(), 2);
  EXPECT_EQ(readFile(saveFolder / "a.mp3"), std::string(40000, 'a'));
  EXPECT_EQ(readFile(saveFolder / "b.mp3"), std::string(3000, 'b'));
  for (const char* path : {"/list_0_0_1.html", "/files/a.mp3", "/files/b.mp3"}) {
    EXPECT_TRUE(proxy.logShows("GET " + site(path))) << path << "\n" << proxy.log();
  }
}

// The rows were harvested directly; the proxy saved afterwards for the site
// fails each of them with the reason, and the batch still runs to its end.
TEST_F(SiteProfileProxyProgramTest, AProxyThatRefusesOrAsksForAPasswordFailsEachRowAndTheBatchEnds) {
  ProxyProcess guarded = ProxyProcess::tinyproxy(root.string(), ProxyProcess::Login{"member", "pw"});
  struct Case {
    const char* name;
    std::string address;
    ReasonCode reason;
    std::int64_t number;
    QString shownStart;  // the tooltip's words
  };
  const std::vector<Case> cases = {
      {"nothing listening", "127.0.0.1:" + std::to_string(test::closedPort()), ReasonCode::ConnectFailed, 0,
       QStringLiteral("无法连接服务器 (Failed to connect to 127.0.0.1 port")},
      {"asks for a password the profile lacks", "127.0.0.1:" + std::to_string(guarded.port()), ReasonCode::HttpStatus,
       407, QStringLiteral("代理服务器要求登录：HTTP 407")},
  };
  const std::string done = programText("列表文件下载完成！");
  const bool ended = runUntilMessage(
      [&] {
        type("编辑框_链接", site("/list_0_0_1.html"));
        type("编辑框_终止页码", "1");
        click("按钮_解析");
        ASSERT_TRUE(waitUntilHarvestEnds());
        ASSERT_EQ(app->toolkit().rowCount(), 2);
        type("编辑框_保存路径", saveFolder.string());
        type("编辑框_检测周期", "20");
        for (const Case& c : cases) {
          SCOPED_TRACE(c.name);
          setHttpProxy(c.address);
          dialogs.messages.clear();
          click("按钮_下载");
          // The end's message goes on to count the failed rows.
          ASSERT_TRUE(waitUntil([&] {
            return !dialogs.messages.empty() && dialogs.messages.back().text.rfind(done, 0) == 0;
          })) << "the batch did not end";
          for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(app->toolkit().cellText(row, kColumnState), programText("失败")) << row;
            const ResultListModel& list = app->mainWindow().listModel();
            EXPECT_EQ(list.progress(row).reason.code, c.reason) << row;
            EXPECT_EQ(list.progress(row).reason.number, c.number) << row;
            const QString shown = list.index(row, kColumnTitle).data(Qt::ToolTipRole).toString();
            EXPECT_TRUE(shown.startsWith(c.shownStart)) << row << ": " << shown.toStdString();
          }
        }
        app->mainWindow().close();
      },
      programText("（不会出现的消息）"), kRunLimitMs * 2);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(std::filesystem::exists(saveFolder / "a.mp3"));
  const std::vector<std::string> paths = requested();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/files/a.mp3"), 0) << "no file request reached the site";
}

}  // namespace
}  // namespace sfx
