/*
 * Handlers of the settings window. Import and clear change only the form. Saving alone reaches the
 * record and the engine, and only with a profile that checkProfileForm passed. Refusals go through
 * one reminder dialog.
 */
#include "app/site_settings.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "app/site_profile_form.h"
#include "platform/encoding.h"
#include "platform/file_system.h"
#include "ports/toolkit.h"
#include "text/netscape_cookies.h"
#include "text/url_host.h"

namespace sfx {
namespace {

void tell(DialogPresenter& dialogs, const std::string& text, int icon) {
  dialogs.showMessage(text, icon, programText("提醒"));
}

}  // namespace

void showSiteProfile(SiteSettingsWindow& window, ProfileRecord* record, std::string_view host) {
  // The host is taken first, so a link and its bare host find the same profile.
  const SiteProfile profile = profileOf(record, hostOfUrl(host));
  window.showForm(formOf(profile));
  window.setCookies(profile.cookies, cookieSummary(profile.cookies));
}

void onImportCookiesClick(SiteSettingsWindow& window, DialogPresenter& dialogs) {
  const std::string chosen = dialogs.browseFolder(programText("选择浏览器扩展导出的cookies.txt"), true);
  if (chosen.empty()) return;
  // The UTF-8 path serves the file calls; messages quote the chosen text.
  const std::string path = gb18030ToUtf8(chosen).text;
  // A directory gets size -1 and is reported as unreadable. A file twice the limit reads limit+1
  // bytes, enough to be refused as too large.
  const std::int64_t size = isDirectory(path) ? -1 : fileSize(path);
  // A file past the limit is read no further than it takes to say so.
  std::string bytes(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, kMaxCookieTextBytes + 1)), '\0');
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This also catches a short read.
  if (size < 0 || !in) {
    tell(dialogs, programText("无法读取文件：") + chosen, kIconError);
    return;
  }
  const ImportedCookies imported = importCookieFile(bytes);
  if (!imported.cookies) {
    tell(dialogs, imported.message, kIconWarning);
    return;
  }
  window.setCookies(*imported.cookies, cookieSummary(*imported.cookies) + programText("，保存后生效"));
}

void onClearCookiesClick(SiteSettingsWindow& window) {
  window.setCookies({}, cookieSummary({}) + programText("，保存后生效"));
}

bool onSaveProfileClick(SiteSettingsWindow& window, DialogPresenter& dialogs, ProfileRecord* record,
                        DownloadEngine* engine, std::string_view link) {
  const CheckedProfile checked = checkProfileForm(window.form());
  if (!checked.profile) {
    tell(dialogs, checked.message, kIconWarning);
    return false;
  }
  const SiteProfile& profile = *checked.profile;
  // A null record or engine is skipped.
  if (record != nullptr) record->keepProfile(profile);
  if (engine != nullptr) {
    engine->useSiteProfile(profile);
    // The total speed limit changes only for the host in the link box.
    if (profile.host == hostOfUrl(link)) engine->setTotalSpeedLimit(totalSpeedLimitOf(profile));
  }
  // The form is refilled with what was kept: the clamped counts, the proxy's host:port, and the
  // pasted header as lines.
  window.showForm(formOf(profile));
  window.setCookies(profile.cookies, cookieSummary(profile.cookies));
  tell(dialogs, programText("站点“") + profile.host + programText("”的设置已保存！"), kIconInformation);
  return true;
}

}  // namespace sfx
