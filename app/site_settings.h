// The handlers of the 设置 window: a site's profile shown (that of the host
// in 编辑框_链接 when the window opens, or of the host typed), a cookies.txt
// imported, the cookies cleared, and the profile saved: kept in the record
// and handed to the engine (its pace and cookies) at once.
#pragma once

#include <string_view>

#include "ports/download.h"
#include "ports/site_profile.h"
#include "ui/dialog_presenter.h"
#include "ui/site_settings_window.h"

namespace sfx {

// The profile of `host` (a link, or the host itself), or a fresh one.
void showSiteProfile(SiteSettingsWindow& window, ProfileRecord* record, std::string_view host);

// The file browser, then the file's cookies into the form, or a message
// naming the line that is wrong.
void onImportCookiesClick(SiteSettingsWindow& window, DialogPresenter& dialogs);
void onClearCookiesClick(SiteSettingsWindow& window);

// False, with a message and nothing kept, when the form is not sound. The
// profile of the site in 编辑框_链接 (`link`) also sets the total speed limit
// of the batch under way at once, as the next 下载 would.
bool onSaveProfileClick(SiteSettingsWindow& window, DialogPresenter& dialogs, ProfileRecord* record,
                        DownloadEngine* engine, std::string_view link);

}  // namespace sfx
