// What a row's download asks of the site beyond its URL: which site's
// profile it goes by, and the Referer, User-Agent and proxy its task
// carries from the row and that profile.
#pragma once

#include <string>
#include <string_view>

#include "ports/site_profile.h"
#include "ports/task_param.h"
#include "ports/toolkit.h"

namespace sfx {

// The host whose profile a row goes by: a harvested row's is its listing
// page's, a row added by hand (no listing page) the one in 编辑框_链接 now.
[[nodiscard]] std::string profileHostOf(std::string_view sourcePage, std::string_view link);

// A harvested row sends its listing page as the Referer, as a browser does
// when the user clicks the link on it; a row added by hand the profile's
// Referer, or none. The rest comes from the profile.
void setRequestFields(TaskParam& param, const SiteProfile& profile, std::string_view sourcePage);

// The task of the row's download into `targetPath`, recorded under
// `folderKey`: its URL, one connection, the transfer time-outs, no speed
// limit of its own, and the request fields of its profile (`profiles` may
// be null). The routines, the length limit and the earlier bytes are the
// caller's to set.
void setRowTask(TaskParam& param, Toolkit& ui, ProfileRecord* profiles, int row, std::string targetPath,
                std::string folderKey);

}  // namespace sfx
