// The whole program against sites that refuse hot-linking and keep files
// for members: harvested and downloaded at the default settings, and
// through a profile set in the 设置 window (a cookies.txt imported, a
// Referer for rows added by hand), with bad input refused in plain words.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "ports/toolkit.h"
#include "tests/app/program_fixture.h"
#include "tests/support/guarded_site.h"
#include "ui/manual_add_window.h"
#include "ui/result_list_model.h"
#include "ui/site_settings_window.h"

namespace sfx {
namespace {

using test::GuardedSite;
using test::listingItem;
using test::readFile;
namespace fs = std::filesystem;

// Limit for one whole run, passed to runUntilMessage.
constexpr int kRunLimitMs = 20000;

class SiteProfileProgramTest : public test::ProgramFixture {
 protected:
  // The string passed to the fixture names this test's files; root and saveFolder come from the
  // fixture.
  SiteProfileProgramTest() : ProgramFixture("site-profile") {}

  // Types into a box of the 设置 window, as the user does.
  void typeInSettings(const char* box, const std::string& utf8Text) {
    // Call only after 按钮_设置 has opened the window; the tests assert that settingsWindow is not
    // null first.
    auto* edit = app->settingsWindow()->findChild<QLineEdit*>(QString::fromUtf8(box));
    ASSERT_NE(edit, nullptr) << box;
    edit->clear();
    edit->insert(QString::fromStdString(utf8Text));
  }
  void clickInSettings(const char* name) {
    auto* button = app->settingsWindow()->findChild<QPushButton*>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // Overwrites root/cookies.txt on each call and returns its path in the program's encoding, ready
  // to be queued as a dialog answer.
  std::string writeCookieFile(const std::string& text) {
    const fs::path path = root / "cookies.txt";
    std::ofstream(path, std::ios::binary) << text;
    return programText(path.string());
  }
  // Every text a user could read: the boxes shown, and each row's tooltip.
  std::string everythingShown() {
    std::string shown;
    for (const test::ShownMessage& message : dialogs.messages) shown += message.text + "\n";
    // The row count comes from the toolkit and the tooltip from the list model; both describe the
    // same rows.
    for (int row = 0; row < app->toolkit().rowCount(); ++row) shown += app->mainWindow().listModel().toolTip(row);
    return shown;
  }
};

TEST_F(SiteProfileProgramTest, AHotLinkGuardedSiteIsHarvestedAndDownloadedAtTheDefaultSettings) {
  GuardedSite site;
  // Different sizes and letters, so a file saved under the wrong name would show in its contents.
  const std::vector<std::string> bodies = {std::string(200000, 'a'), std::string(1000, 'b'), std::string(5000, 'c')};
  site.file("/files/a.mp3", bodies[0]);
  site.file("/files/b.mp3", bodies[1]);
  site.file("/files/c.mp3", bodies[2]);
  // The third goes through a mirror's redirect: the Referer stays the listing page.
  site.page("/list_0_0_1.html", "<ul>" + listingItem("a", site.url("/files/a.mp3")) +
                                    listingItem("b", site.url("/files/b.mp3")) +
                                    listingItem("c", site.url("/go/c.mp3")) + "</ul>");
  const std::string done = programText("列表文件下载完成！");
  // runUntilMessage returns whether the end message appeared within kRunLimitMs.
  const bool ended = runUntilMessage(
      [&] {
        type("编辑框_链接", site.url("/list_0_0_1.html"));
        type("编辑框_终止页码", "1");
        click("按钮_解析");
        // Inside the lambda a failed ASSERT returns from the lambda only; the batch then never
        // ends, and ended comes back false.
        ASSERT_TRUE(waitUntilHarvestEnds());
        type("编辑框_保存路径", saveFolder.string());
        type("编辑框_检测周期", "20");
        click("按钮_下载");
      },
      done, kRunLimitMs);
  ASSERT_TRUE(ended) << "the batch did not end";
  Toolkit& ui = app->toolkit();
  ASSERT_EQ(ui.rowCount(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(ui.cellText(row, kColumnState), programText("完成")) << row;
  EXPECT_EQ(readFile(saveFolder / "a.mp3"), bodies[0]);
  EXPECT_EQ(readFile(saveFolder / "b.mp3"), bodies[1]);
  EXPECT_EQ(readFile(saveFolder / "c.mp3"), bodies[2]);
  // Every request but the listing page, the redirect and its target included, must carry the
  // listing page as its Referer.
  for (const GuardedSite::Seen& seen : site.seen()) {
    if (seen.path == "/list_0_0_1.html") continue;
    EXPECT_EQ(seen.referer, site.url("/list_0_0_1.html")) << seen.path;
  }
}

// A member's file: the login cookie from a cookies.txt imported in the 设置
// window, and the Referer typed there for a row added by hand. Neither the
// cookie's value nor anything of it is ever shown.
TEST_F(SiteProfileProgramTest, AProfileSetInTheSettingsWindowReachesAMembersOnlySite) {
  // The guarded site expects this cookie.
  GuardedSite site("sid=s3cr3t-value");
  const std::string body(30000, 'm');
  site.file("/files/member.mp3", body);
  const std::string cookies = "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\ts3cr3t-value\n";
  const std::string done = programText("列表文件下载完成！");
  const bool ended = runUntilMessage(
      [&] {
        type("编辑框_链接", site.url("/list_0_0_1.html"));
        click("按钮_设置");
        ASSERT_NE(app->settingsWindow(), nullptr);
        EXPECT_EQ(app->settingsWindow()->form().host, "127.0.0.1") << "the site of the link";
        // Queued before the click, so the path prompt that 按钮_导入Cookie opens gets this file.
        dialogs.folderAnswers.push_back(writeCookieFile(cookies));
        clickInSettings("按钮_导入Cookie");
        typeInSettings("编辑框_Referer", site.url("/list_0_0_1.html"));
        clickInSettings("按钮_保存");
        app->settingsWindow()->close();

        // A row added by hand has no listing page, so its Referer can come only from the profile
        // saved just before.
        app->openManualAddWindow();
        ManualAddWindow* hand = app->manualAddWindow();
        hand->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("member"));
        hand->findChild<QLineEdit*>(QStringLiteral("编辑框2"))
            ->setText(QString::fromStdString(site.url("/files/member.mp3")));
        hand->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        hand->close();
        type("编辑框_保存路径", saveFolder.string());
        type("编辑框_检测周期", "20");
        click("按钮_下载");
      },
      done, kRunLimitMs);
  ASSERT_TRUE(ended) << "the batch did not end";
  EXPECT_EQ(app->toolkit().cellText(0, kColumnState), programText("完成"));
  EXPECT_EQ(readFile(saveFolder / "member.mp3"), body);
  // The first message is the save confirmation; the end message comes after it.
  ASSERT_GE(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, programText("站点“127.0.0.1”的设置已保存！"));
  EXPECT_EQ(everythingShown().find("s3cr3t"), std::string::npos);
  // Kept in the record for the next run.
  ASSERT_NE(state.profiles, nullptr);
  const std::optional<SiteProfile> kept = state.profiles->profile("127.0.0.1");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->referer, site.url("/list_0_0_1.html"));
  // The value is kept, even though the user is never shown it.
  EXPECT_NE(kept->cookies.find("s3cr3t-value"), std::string::npos);
}

// Bad input in the 设置 window: a clear message each, in the program's
// words, and nothing kept.
TEST_F(SiteProfileProgramTest, BadSettingsAreRefusedWithAClearMessageAndNothingKept) {
  // No server answers site.test; this test only saves settings and never downloads.
  type("编辑框_链接", "http://site.test/list_0_0_1.html");
  click("按钮_设置");
  SiteSettingsWindow* window = app->settingsWindow();
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string message;
  };
  // The cases run in order on one window; after saving, each one puts its field back to a sound
  // value, so the next message can come only from the next case's field.
  const std::vector<Case> cases = {
      {"a cookies.txt with spaces for tabs on line 2",
       [&] {
         dialogs.folderAnswers.push_back(
             writeCookieFile("# Netscape HTTP Cookie File\nsite.test TRUE / FALSE 0 sid hidden-value\n"));
         clickInSettings("按钮_导入Cookie");
       },
       "cookies.txt第2行有误：应为以制表符分隔的7列（域名、TRUE/FALSE、路径、TRUE/FALSE、过期时间、名称、值）。"},
      {"a cookies.txt that is a folder",
       [&] {
         // root is a folder, so the import cannot read it as a file.
         dialogs.folderAnswers.push_back(programText(root.string()));
         clickInSettings("按钮_导入Cookie");
       },
       "无法读取文件：" + root.string()},
      {"a pasted Cookie header without =",
       [&] {
         typeInSettings("编辑框_Cookie", "sid=hidden-value; broken");
         clickInSettings("按钮_保存");
         typeInSettings("编辑框_Cookie", "");
       },
       "粘贴的Cookie请求头第2项有误：名称为空，或含有空格、=、;等字符。"},
      {"an HTTP proxy without a port",
       [&] {
         // The combo box is set back to index 0 after saving, so the later cases are not refused
         // for the proxy.
         window->findChild<QComboBox*>(QStringLiteral("组合框_代理"))->setCurrentIndex(2);
         typeInSettings("编辑框_代理地址", "proxy.corp");
         clickInSettings("按钮_保存");
         window->findChild<QComboBox*>(QStringLiteral("组合框_代理"))->setCurrentIndex(0);
       },
       "代理地址“proxy.corp”无法使用：须写成“主机:端口”，端口为1到65535。"},
      {"a speed limit out of range",
       [&] {
         typeInSettings("编辑框_总限速", "2");
         clickInSettings("按钮_保存");
         typeInSettings("编辑框_总限速", "0");
       },
       "总限速须为0（不限速）或4到1048576之间的整数（KB/s），请修改后再保存！"},
      {"a pause in words",
       [&] {
         typeInSettings("编辑框_请求间隔", "fast");
         clickInSettings("按钮_保存");
         typeInSettings("编辑框_请求间隔", "0");
       },
       "请求间隔须为0到60000之间的整数（毫秒），请修改后再保存！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so the count covers only this case's messages.
    dialogs.messages.clear();
    c.act();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(gb18030ToUtf8(dialogs.messages[0].text).text, c.message);
    // Either a warning or an error icon is accepted.
    EXPECT_EQ(dialogs.messages[0].flags == kIconWarning || dialogs.messages[0].flags == kIconError, true);
  }
  // After all the refusals, no profile is kept for site.test.
  EXPECT_EQ(state.profiles->profile("site.test"), std::nullopt);
  // The value from the cookies.txt case and from the pasted header case never appears.
  EXPECT_EQ(everythingShown().find("hidden-value"), std::string::npos);
}

}  // namespace
}  // namespace sfx
