/*
 * Builds the site settings window with its controls at fixed pixel positions, and moves values
 * between those controls and a ProfileForm. The constructor places each control and turns the
 * clicks and the host edit into the window's signals. form() reads every control; showForm writes
 * the same fields back. The cookie lines live only in cookies_, never in a widget, and setCookies
 * is the one place that also changes what the window says about them.
 */
#include "ui/site_settings_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ports/concurrency.h"
#include "ports/task_param.h"
#include "ui/controls.h"
#include "ui/qt_text.h"
#include "ui/window_frame.h"

namespace sfx {
namespace {

// Layout columns: labels start at x 12 and are 80 wide; boxes run from x 96 to x 444; each row is
// 24 high.
constexpr int kLabelX = 12;
constexpr int kLabelWidth = 80;
constexpr int kBoxX = 96;
constexpr int kBoxRight = 444;
constexpr int kRowHeight = 24;

// A box spanning the whole box column, 348 pixels wide, at height y.
QRect wholeRow(int y) { return {kBoxX, y, kBoxRight - kBoxX, kRowHeight}; }

// The proxy kinds in the order of ProxyKind's numbers.
const char* const kProxyKindNames[] = {"不使用代理", "系统代理", "HTTP代理", "SOCKS5代理"};

}  // namespace

SiteSettingsWindow::SiteSettingsWindow() {
  setObjectName(QStringLiteral("SiteSettingsWindow"));
  // Closing destroys the window, so a pointer held to it must not be used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("站点设置"));
  // Fixed at kClientWidth × kClientHeight, i.e. 456 × 384.
  setFixedFrame(*this, kClientWidth, kClientHeight);

  addLabel(*this, "标签_站点", "站点：", {kLabelX, 16, kLabelWidth, kRowHeight});
  host_ = addLineEdit(*this, "编辑框_站点", QString(), wholeRow(16));
  host_->setPlaceholderText(QStringLiteral("音效链接的主机名，如 www.example.com"));
  // editingFinished also fires on Return or on leaving the box without any change. isModified
  // keeps hostChosen to real user edits, and clearing the flag stops a second exit from emitting
  // again.
  connect(host_, &QLineEdit::editingFinished, this, [this] {
    if (host_->isModified()) emit hostChosen();
    host_->setModified(false);
  });

  addLabel(*this, "标签_UA", "User-Agent：", {kLabelX, 48, kLabelWidth, kRowHeight});
  userAgent_ = addLineEdit(*this, "编辑框_UA", QString(), wholeRow(48));
  userAgent_->setPlaceholderText(QStringLiteral("留空：使用程序默认"));
  addLabel(*this, "标签_Referer", "Referer：", {kLabelX, 80, kLabelWidth, kRowHeight});
  referer_ = addLineEdit(*this, "编辑框_Referer", QString(), wholeRow(80));
  referer_->setPlaceholderText(QStringLiteral("手动添加的行发送；解析出的行发送其列表页"));

  addLabel(*this, "标签_Cookie", "Cookie：", {kLabelX, 112, kLabelWidth, kRowHeight});
  cookieSummary_ = addLabel(*this, "标签_Cookie状态", "未设置", wholeRow(112));
  QPushButton* import = addButton(*this, "按钮_导入Cookie", "导入cookies.txt…", {kBoxX, 140, 128, kRowHeight});
  connect(import, &QPushButton::clicked, this, &SiteSettingsWindow::importCookiesClicked);
  QPushButton* clear = addButton(*this, "按钮_清除Cookie", "清除Cookie", {232, 140, 88, kRowHeight});
  connect(clear, &QPushButton::clicked, this, &SiteSettingsWindow::clearCookiesClicked);
  addLabel(*this, "标签_粘贴Cookie", "粘贴Cookie：", {kLabelX, 172, kLabelWidth, kRowHeight});
  cookieHeader_ = addLineEdit(*this, "编辑框_Cookie", QString(), wholeRow(172));
  cookieHeader_->setEchoMode(QLineEdit::Password);  // credentials: not shown
  cookieHeader_->setPlaceholderText(QStringLiteral("或粘贴Cookie请求头，如 sid=…; token=…"));

  addLabel(*this, "标签_代理", "代理：", {kLabelX, 208, kLabelWidth, kRowHeight});
  proxyKind_ = new QComboBox(this);
  proxyKind_->setObjectName(QStringLiteral("组合框_代理"));
  proxyKind_->setGeometry(kBoxX, 208, 112, kRowHeight);
  // The combo's index is the ProxyKind number, which form() returns and showForm sets back.
  for (const char* name : kProxyKindNames) proxyKind_->addItem(QString::fromUtf8(name));
  addLabel(*this, "标签_代理地址", "地址：", {216, 208, 40, kRowHeight});
  proxyAddress_ = addLineEdit(*this, "编辑框_代理地址", QString(), {256, 208, kBoxRight - 256, kRowHeight});
  proxyAddress_->setPlaceholderText(QStringLiteral("主机:端口"));
  addLabel(*this, "标签_代理用户", "用户名：", {kLabelX, 240, kLabelWidth, kRowHeight});
  proxyUser_ = addLineEdit(*this, "编辑框_代理用户", QString(), {kBoxX, 240, 112, kRowHeight});
  addLabel(*this, "标签_代理密码", "密码：", {216, 240, 40, kRowHeight});
  proxyPassword_ = addLineEdit(*this, "编辑框_代理密码", QString(), {256, 240, kBoxRight - 256, kRowHeight});
  proxyPassword_->setEchoMode(QLineEdit::Password);

  addLabel(*this, "标签_同时连接", "同时连接：", {kLabelX, 276, kLabelWidth, kRowHeight});
  maxAtOnce_ = new QSpinBox(this);
  maxAtOnce_->setObjectName(QStringLiteral("调节框_同时连接"));
  maxAtOnce_->setGeometry(kBoxX, 276, 56, kRowHeight);
  // 0 is the lowest value, and only there does the special text replace the number.
  maxAtOnce_->setRange(0, kMaxConcurrentTransfers);
  maxAtOnce_->setSpecialValueText(QStringLiteral("不限"));  // 0: as many as 同时下载
  addLabel(*this, "标签_请求间隔", "请求间隔：", {216, 276, 64, kRowHeight});
  // Kept as text, not a spin box, so what the user types reaches the handler unchecked, as
  // ProfileForm requires.
  pauseMs_ = addLineEdit(*this, "编辑框_请求间隔", QStringLiteral("0"), {280, 276, 72, kRowHeight});
  addLabel(*this, "标签_毫秒", "毫秒", {356, 276, 40, kRowHeight});
  addLabel(*this, "标签_总限速", "总限速：", {kLabelX, 308, kLabelWidth, kRowHeight});
  speedLimit_ = addLineEdit(*this, "编辑框_总限速", QStringLiteral("0"), {kBoxX, 308, 72, kRowHeight});
  addLabel(*this, "标签_KB", "KB/s（0为不限速，整个批次共用）", {172, 308, kBoxRight - 172, kRowHeight});

  // Beside the buttons: ranges at once for one large file, 1 for none.
  addLabel(*this, "标签_分段下载", "分段下载：", {kLabelX, 346, kLabelWidth, kRowHeight});
  connectionsPerFile_ = new QSpinBox(this);
  connectionsPerFile_->setObjectName(QStringLiteral("调节框_分段下载"));
  connectionsPerFile_->setGeometry(kBoxX, 346, 56, kRowHeight);
  // The special text 不分段 shows at the range's minimum.
  connectionsPerFile_->setRange(kMinConnectionsPerFile, kMaxConnectionsPerFile);
  connectionsPerFile_->setValue(kDefaultConnectionsPerFile);
  connectionsPerFile_->setSpecialValueText(QStringLiteral("不分段"));  // 1: one connection a file
  // Whole MB by integer division: a threshold of 16777216 bytes reads 16.
  connectionsPerFile_->setToolTip(QStringLiteral("%1MB以上的文件分成几段同时下载（每段占同时下载的一个连接）")
                                      .arg(kSplitThreshold / (1024 * 1024)));
  addLabel(*this, "标签_连接每文件", "个连接/文件", {156, 346, 120, kRowHeight});

  // Placed on the 分段下载 row, right of its controls.
  QPushButton* save = addButton(*this, "按钮_保存", "保存", {284, 344, 72, 28});
  connect(save, &QPushButton::clicked, this, &SiteSettingsWindow::saveClicked);
  QPushButton* close = addButton(*this, "按钮_关闭", "关闭", {364, 344, 72, 28});
  // With WA_DeleteOnClose, this also destroys the window.
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // Runs after setFixedFrame so that width() and height() already hold the fixed size centring
  // uses.
  centreOnScreen(*this);
}

ProfileForm SiteSettingsWindow::form() const {
  ProfileForm out;
  out.host = fromQString(host_->text());
  out.userAgent = fromQString(userAgent_->text());
  out.referer = fromQString(referer_->text());
  // Taken from the kept copy; no widget holds the cookie lines.
  out.cookies = cookies_;
  out.cookieHeader = fromQString(cookieHeader_->text());
  out.proxyKind = proxyKind_->currentIndex();
  out.proxyAddress = fromQString(proxyAddress_->text());
  out.proxyUser = fromQString(proxyUser_->text());
  out.proxyPassword = fromQString(proxyPassword_->text());
  // The spin box value, already within its range; pauseMs and the speed limit below stay raw text.
  out.maxAtOnce = maxAtOnce_->value();
  out.pauseMs = fromQString(pauseMs_->text());
  out.speedLimitKBps = fromQString(speedLimit_->text());
  out.connectionsPerFile = connectionsPerFile_->value();
  return out;
}

void SiteSettingsWindow::showForm(const ProfileForm& form) {
  host_->setText(toQString(form.host));
  // The loaded host does not count as a user edit, so leaving the box afterwards emits no
  // hostChosen.
  host_->setModified(false);
  userAgent_->setText(toQString(form.userAgent));
  referer_->setText(toQString(form.referer));
  // cookieSummary_ is left unchanged here; only setCookies sets what the window says about the
  // cookies.
  cookies_ = form.cookies;
  cookieHeader_->setText(toQString(form.cookieHeader));
  proxyKind_->setCurrentIndex(form.proxyKind);
  proxyAddress_->setText(toQString(form.proxyAddress));
  proxyUser_->setText(toQString(form.proxyUser));
  proxyPassword_->setText(toQString(form.proxyPassword));
  // A value outside the spin box's range is clamped by QSpinBox, so form() may later return a
  // different number.
  maxAtOnce_->setValue(form.maxAtOnce);
  pauseMs_->setText(toQString(form.pauseMs));
  speedLimit_->setText(toQString(form.speedLimitKBps));
  connectionsPerFile_->setValue(form.connectionsPerFile);
}

void SiteSettingsWindow::setCookies(const std::string& cookies, const std::string& summary) {
  cookies_ = cookies;
  // Emptied so that a stale pasted header, which would replace cookies on saving, does not
  // override the cookies just set.
  cookieHeader_->clear();
  cookieSummary_->setText(toQString(summary));
}

}  // namespace sfx
