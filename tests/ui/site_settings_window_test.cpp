/*
 * Tests of SiteSettingsWindow, driven through Qt widgets found by object name. A form passed to
 * showForm must come back field for field from form(). Secret fields must use password echo, and
 * no label may hold the cookie value. The window's direct child widgets must lie inside it without
 * overlapping, and hostChosen must fire once for a typed host and not again without new typing.
 * Each test builds its own window, and the tests that check geometry or keys call show() first.
 */
#include "ui/site_settings_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "platform/encoding.h"

namespace sfx {
namespace {

// Each field the first test compares gets a value here, so a field that showForm or form() drops
// fails its own EXPECT_EQ; the cookie is one seven-field Netscape line whose value, "secret", is
// the text later sought in every label.
ProfileForm filledForm() {
  ProfileForm form;
  form.host = "www.site.com";
  form.userAgent = "Mozilla/5.0";
  form.referer = "http://www.site.com/";
  form.cookies = "www.site.com\tFALSE\t/\tFALSE\t0\tsid\tsecret";
  form.proxyKind = 3;
  form.proxyAddress = "127.0.0.1:1080";
  form.proxyUser = "u";
  form.proxyPassword = "p";
  form.maxAtOnce = 2;
  form.pauseMs = "1500";
  form.speedLimitKBps = "1024";
  form.connectionsPerFile = 6;
  return form;
}

TEST(SiteSettingsWindowTest, TheFormShownIsTheFormRead) {
  SiteSettingsWindow window;
  const ProfileForm form = filledForm();
  window.showForm(form);
  const ProfileForm read = window.form();
  EXPECT_EQ(read.host, form.host);
  EXPECT_EQ(read.userAgent, form.userAgent);
  EXPECT_EQ(read.referer, form.referer);
  EXPECT_EQ(read.cookies, form.cookies);
  EXPECT_EQ(read.proxyKind, form.proxyKind);
  EXPECT_EQ(read.proxyAddress, form.proxyAddress);
  EXPECT_EQ(read.proxyUser, form.proxyUser);
  EXPECT_EQ(read.proxyPassword, form.proxyPassword);
  EXPECT_EQ(read.maxAtOnce, form.maxAtOnce);
  EXPECT_EQ(read.pauseMs, form.pauseMs);
  EXPECT_EQ(read.speedLimitKBps, form.speedLimitKBps);
  EXPECT_EQ(read.connectionsPerFile, form.connectionsPerFile);
}

// Credentials are never drawn: the password and a pasted header as dots,
// the cookies only by what the handler says of them.
TEST(SiteSettingsWindowTest, SecretsAreNotShown) {
  SiteSettingsWindow window;
  window.showForm(filledForm());
  // The status text passed with the cookies is what the status label must show verbatim (checked
  // below); the cookie line itself should reach no label.
  window.setCookies(filledForm().cookies, programText("1个Cookie（www.site.com）"));
  EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("编辑框_代理密码"))->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("编辑框_Cookie"))->echoMode(), QLineEdit::Password);
  // findChildren searches at any depth, so labels nested in group boxes are checked too.
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains(QStringLiteral("secret"))) << label->objectName().toStdString();
  }
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("标签_Cookie状态"))->text(),
            QStringLiteral("1个Cookie（www.site.com）"));
}

TEST(SiteSettingsWindowTest, ControlsLieInsideTheWindowWithoutOverlapping) {
  SiteSettingsWindow window;
  window.show();
  // Only direct children are compared: a nested widget's geometry is relative to its own parent,
  // so comparing it with the window's rectangle would mean nothing.
  const QList<QWidget*> controls = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (qsizetype i = 0; i < controls.size(); ++i) {
    EXPECT_TRUE(window.rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
    // Starting j at i + 1 checks each pair once: 4 controls give 6 comparisons.
    for (qsizetype j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " and " << controls[j]->objectName().toStdString();
  }
}

// A site typed and left asks for its profile; a site shown by the program does not.
TEST(SiteSettingsWindowTest, ATypedSiteAsksForItsProfile) {
  SiteSettingsWindow window;
  window.show();
  // The spy exists before showForm, so if showing the form itself emitted hostChosen, the count of
  // 1 below would fail.
  QSignalSpy chosen(&window, &SiteSettingsWindow::hostChosen);
  window.showForm(filledForm());
  QLineEdit* host = window.findChild<QLineEdit*>(QStringLiteral("编辑框_站点"));
  host->setFocus();
  QTest::keyClicks(host, "x");
  QTest::keyClick(host, Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 1);
  // A second Return with no keystroke between must not ask again.
  QTest::keyClick(host, Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 1) << "nothing typed since";
}

}  // namespace
}  // namespace sfx
