// 设置: the request profile of one site (ports/site_profile.h), a
// top-level window of its own opened from MainWindow's 按钮_设置. The window
// only shows and forwards: its clicks leave it as signals, and the handlers
// (app/site_settings.h) read and write it as a ProfileForm. Cookie values
// and the proxy's password are never shown: the cookies by their number and
// domains, the password boxes as dots.
#pragma once

#include <QWidget>
#include <string>

#include "ports/site_profile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace sfx {

// What the window holds, as typed (program texts). The numbers the user
// types stay texts until the handler checks them.
struct ProfileForm {
  std::string host;
  std::string userAgent;
  std::string referer;
  std::string cookies;       // the cookie lines the profile is to hold (never shown)
  std::string cookieHeader;  // a Cookie header pasted in; replaces `cookies` on saving
  int proxyKind = 0;         // a ProxyKind
  std::string proxyAddress, proxyUser, proxyPassword;
  int maxAtOnce = 0;
  std::string pauseMs;
  std::string speedLimitKBps;
  int connectionsPerFile = kDefaultConnectionsPerFile;
};

class SiteSettingsWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 456;
  static constexpr int kClientHeight = 384;

  SiteSettingsWindow();

  [[nodiscard]] ProfileForm form() const;
  void showForm(const ProfileForm& form);
  // The cookies the profile is to hold, and what the window says of them.
  void setCookies(const std::string& cookies, const std::string& summary);

 signals:
  void hostChosen();            // 编辑框_站点 edited and left
  void importCookiesClicked();  // 按钮_导入Cookie
  void clearCookiesClicked();   // 按钮_清除Cookie
  void saveClicked();           // 按钮_保存

 private:
  QLineEdit* host_ = nullptr;
  QLineEdit* userAgent_ = nullptr;
  QLineEdit* referer_ = nullptr;
  QLabel* cookieSummary_ = nullptr;
  QLineEdit* cookieHeader_ = nullptr;
  QComboBox* proxyKind_ = nullptr;
  QLineEdit* proxyAddress_ = nullptr;
  QLineEdit* proxyUser_ = nullptr;
  QLineEdit* proxyPassword_ = nullptr;
  QSpinBox* maxAtOnce_ = nullptr;
  QLineEdit* pauseMs_ = nullptr;
  QLineEdit* speedLimit_ = nullptr;
  QSpinBox* connectionsPerFile_ = nullptr;
  std::string cookies_;
};

}  // namespace sfx
