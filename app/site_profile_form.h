// The 设置 window's form as a site's profile and back: the typed numbers,
// the proxy's address and a pasted Cookie header checked, and a clear
// message (a program text) for the first thing that is wrong. Cookie values
// never appear in a message or a summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ports/site_profile.h"
#include "ui/site_settings_window.h"

namespace sfx {

[[nodiscard]] ProfileForm formOf(const SiteProfile& profile);

struct CheckedProfile {
  std::optional<SiteProfile> profile;  // when the form is sound
  std::string message;                 // else why not
};

[[nodiscard]] CheckedProfile checkProfileForm(const ProfileForm& form);

struct ImportedCookies {
  std::optional<std::string> cookies;  // the lines a profile keeps, when the file is sound
  std::string message;                 // else why not
};

// A cookies.txt's bytes (UTF-8, as browser extensions write it).
[[nodiscard]] ImportedCookies importCookieFile(std::string_view utf8Text);

// "3个Cookie（.example.com、cdn.example.com）", or "未设置".
[[nodiscard]] std::string cookieSummary(std::string_view cookies);

}  // namespace sfx
