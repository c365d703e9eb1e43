/*
 * Checks checkProfileForm, which turns the text typed in the 设置 window into a SiteProfile or a
 * message, and importCookieFile with cookieSummary. Each case starts from soundForm and changes
 * one field. Messages come back in GB18030 and are compared after conversion to UTF-8. A profile
 * is expected exactly when there is no message, and showing a profile again with formOf and
 * checking it gives the same profile.
 */
#include "app/site_profile_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"

namespace sfx {
namespace {

ProfileForm soundForm() {
  ProfileForm form;
  form.host = "http://WWW.Site.com:8080/list_1.html";
  form.pauseMs = "";
  form.speedLimitKBps = " 1024 ";
  return form;
}

struct Case {
  std::string name;
  std::function<void(ProfileForm&)> change;
  std::string message;  // UTF-8; empty: the form is sound
};

// Each case changes one field of a sound form, so a message can come only from that field.
TEST(SiteProfileFormTest, EachWrongFieldHasItsMessage) {
  const std::vector<Case> cases = {
      {"sound", [](ProfileForm&) {}, ""},
      {"no host", [](ProfileForm& f) { f.host = "  "; }, "请填写站点（音效链接中的主机名，如 www.example.com）！"},
      {"pause past a minute", [](ProfileForm& f) { f.pauseMs = "60001"; },
       "请求间隔须为0到60000之间的整数（毫秒），请修改后再保存！"},
      {"negative pause", [](ProfileForm& f) { f.pauseMs = "-1"; },
       "请求间隔须为0到60000之间的整数（毫秒），请修改后再保存！"},
      {"speed limit below the least", [](ProfileForm& f) { f.speedLimitKBps = "3"; },
       "总限速须为0（不限速）或4到1048576之间的整数（KB/s），请修改后再保存！"},
      {"speed limit past the most", [](ProfileForm& f) { f.speedLimitKBps = "99999999999999"; },
       "总限速须为0（不限速）或4到1048576之间的整数（KB/s），请修改后再保存！"},
      {"speed limit with a unit", [](ProfileForm& f) { f.speedLimitKBps = "100k"; },
       "总限速须为0（不限速）或4到1048576之间的整数（KB/s），请修改后再保存！"},
      {"SOCKS5 proxy with an http scheme",
       [](ProfileForm& f) {
         // proxyKind holds the combo box index as an int, hence the cast from the enum.
         f.proxyKind = static_cast<int>(ProxyKind::Socks5);
         f.proxyAddress = "http://p:1080";
       },
       "代理地址“http://p:1080”无法使用：地址前的协议与所选的代理类型不符。"},
      {"HTTP proxy without an address", [](ProfileForm& f) { f.proxyKind = static_cast<int>(ProxyKind::Http); },
       "代理地址“”无法使用：请填写代理地址。"},
      {"pasted header with a control character", [](ProfileForm& f) { f.cookieHeader = "a=1; b=\x01"; },
       "粘贴的Cookie请求头第2项有误：值含有控制字符或分号。"},
  };
  for (const Case& c : cases) {
    ProfileForm form = soundForm();
    c.change(form);
    const CheckedProfile checked = checkProfileForm(form);
    // The message is compared through .text of the converted result, so any change from GB18030
    // would show as a mismatch.
    EXPECT_EQ(gb18030ToUtf8(checked.message).text, c.message) << c.name;
    // The profile is present exactly when the expected message is empty.
    EXPECT_EQ(checked.profile.has_value(), c.message.empty()) << c.name;
  }
}

TEST(SiteProfileFormTest, ASoundFormIsTheProfileItShows) {
  ProfileForm form = soundForm();
  form.userAgent = "UA";
  form.referer = "http://www.site.com/";
  form.proxyKind = static_cast<int>(ProxyKind::Http);
  form.proxyAddress = "http://proxy.corp:3128/";
  form.proxyUser = "u";
  form.proxyPassword = "p";
  form.maxAtOnce = 2;
  form.pauseMs = "1500";
  form.connectionsPerFile = 8;
  form.cookieHeader = "Cookie: sid=abc";
  const CheckedProfile checked = checkProfileForm(form);
  ASSERT_TRUE(checked.profile.has_value()) << gb18030ToUtf8(checked.message).text;
  const SiteProfile& profile = *checked.profile;
  EXPECT_EQ(profile.host, "www.site.com");
  EXPECT_EQ(profile.proxy, (ProxySetting{ProxyKind::Http, "proxy.corp:3128", "u", "p"}));
  EXPECT_EQ(profile.pace, (SitePace{2, 1500}));
  EXPECT_EQ(profile.speedLimitKBps, 1024);
  EXPECT_EQ(profile.connectionsPerFile, 8);
  // The pasted header becomes one cookies.txt line for the profile's host, with fields FALSE, /,
  // FALSE, expiry 0, then name sid and value abc, joined by tabs.
  EXPECT_EQ(profile.cookies, "www.site.com\tFALSE\t/\tFALSE\t0\tsid\tabc");
  // Shown again and saved unchanged, it is the same profile.
  EXPECT_EQ(checkProfileForm(formOf(profile)).profile, profile);
  // Without a proxy, no proxy login is kept.
  form.proxyKind = static_cast<int>(ProxyKind::None);
  // The form still holds user "u" and password "p", yet the profile keeps a default ProxySetting.
  EXPECT_EQ(checkProfileForm(form).profile->proxy, ProxySetting{});
}

TEST(SiteProfileFormTest, ACookieFileSaysWhichLineAndNeverAValue) {
  const ImportedCookies bad = importCookieFile("# c\n.s.com\tTRUE\t/\tFALSE\tsoon\tsid\tvalue-xyz\n");
  EXPECT_EQ(gb18030ToUtf8(bad.message).text, "cookies.txt第2行有误：过期时间须为整数。");
  // Searched in the raw GB18030 message, where an ASCII value would appear unchanged.
  EXPECT_EQ(bad.message.find("value-xyz"), std::string::npos);
  EXPECT_EQ(gb18030ToUtf8(importCookieFile("\xFF\xFE").message).text,
            "cookies.txt不是UTF-8文本，请用浏览器扩展重新导出！");
  // 2 << 20 is 2097152 bytes of comment characters, over the 1MB limit, so only the size can
  // refuse it.
  EXPECT_EQ(gb18030ToUtf8(importCookieFile(std::string(2 << 20, '#')).message).text,
            "cookies.txt有误：内容超过1MB，不像是cookies.txt。");

  const ImportedCookies good =
      importCookieFile(".s.com\tTRUE\t/\tFALSE\t0\tsid\tvalue-xyz\ncdn.s.com\tFALSE\t/\tTRUE\t0\tk\tv\n");
  ASSERT_TRUE(good.cookies.has_value());
  const std::string summary = gb18030ToUtf8(cookieSummary(*good.cookies)).text;
  // The summary counts the cookie lines and lists their domains in line order.
  EXPECT_EQ(summary, "2个Cookie（.s.com、cdn.s.com）");
  EXPECT_EQ(gb18030ToUtf8(cookieSummary("")).text, "未设置");
}

}  // namespace
}  // namespace sfx
