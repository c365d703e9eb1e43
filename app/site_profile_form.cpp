/*
 * Turns the settings form into a checked site profile, and a profile back into the form. It also
 * turns a cookies.txt or a pasted Cookie header into the cookie lines a profile keeps.
 * checkProfileForm goes through the fields in a fixed order and stops at the first fault, with a
 * message built from the reason tables here. formOf and cookieSummary give the window what it
 * shows.
 */
#include "app/site_profile_form.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/encoding.h"
#include "text/netscape_cookies.h"
#include "text/proxy_address.h"
#include "text/text_number.h"
#include "text/url_host.h"

namespace sfx {
namespace {

// So many digits are past every limit here, and never overflow 64 bits.
constexpr std::size_t kMaxDigits = 12;

// A whole number typed into a box: digits alone, spaces around allowed; an
// empty box is 0. None for anything else.
std::optional<std::int64_t> typedNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // An empty or all-space box counts as 0. Only spaces are trimmed, so a tab stays and fails the
  // parse.
  if (text.empty()) return 0;
  // Twelve digits stay below 10^12, far inside int64, so from_chars cannot overflow.
  if (text.size() > kMaxDigits) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must use every character. "12a" stops at 'a' and is refused, "-5" parses but is
  // refused, and " 250 " gives 250.
  if (error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Each parser error becomes a reason naming the rule broken, never the cookie itself. Ok gives an
// empty reason.
std::string cookieReason(CookieError error) {
  switch (error) {
    case CookieError::Ok:
      return {};
    case CookieError::FieldCount:
      return programText("应为以制表符分隔的7列（域名、TRUE/FALSE、路径、TRUE/FALSE、过期时间、名称、值）");
    case CookieError::EmptyDomain:
      return programText("缺少域名");
    case CookieError::BadFlag:
      return programText("第2列和第4列须为TRUE或FALSE");
    case CookieError::BadPath:
      return programText("路径须以/开头");
    case CookieError::BadExpiry:
      return programText("过期时间须为整数");
    case CookieError::BadName:
      return programText("名称为空，或含有空格、=、;等字符");
    case CookieError::BadValue:
      return programText("值含有控制字符或分号");
    case CookieError::NoCookie:
      return programText("其中没有Cookie");
    case CookieError::TooLarge:
      return programText("内容超过1MB，不像是cookies.txt");
  }
  return {};
}

std::string proxyReason(ProxyAddressError error) {
  switch (error) {
    case ProxyAddressError::Ok:
      return {};
    case ProxyAddressError::Empty:
      return programText("请填写代理地址");
    case ProxyAddressError::WrongScheme:
      return programText("地址前的协议与所选的代理类型不符");
    case ProxyAddressError::NoHost:
      return programText("缺少主机名");
    case ProxyAddressError::BadHost:
      return programText("主机名含有不允许的字符");
    case ProxyAddressError::BadPort:
      return programText("须写成“主机:端口”，端口为1到65535");
  }
  return {};
}

CheckedProfile refused(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

// The pause and the speed limit go back as text, because checkProfileForm reads them as typed,
// through typedNumber.
ProfileForm formOf(const SiteProfile& profile) {
  ProfileForm form;
  form.host = profile.host;
  form.userAgent = profile.userAgent;
  form.referer = profile.referer;
  form.cookies = profile.cookies;
  form.proxyKind = static_cast<int>(profile.proxy.kind);
  form.proxyAddress = profile.proxy.address;
  form.proxyUser = profile.proxy.user;
  form.proxyPassword = profile.proxy.password;
  form.maxAtOnce = profile.pace.maxAtOnce;
  form.pauseMs = intToText(profile.pace.pauseMs);
  form.speedLimitKBps = intToText(profile.speedLimitKBps);
  form.connectionsPerFile = profile.connectionsPerFile;
  return form;
}

CheckedProfile checkProfileForm(const ProfileForm& form) {
  SiteProfile profile;
  profile.host = hostOfUrl(form.host);
  // The host is taken from a full link or a bare host. It is needed before the cookies, because
  // the pasted header is parsed against it.
  if (profile.host.empty()) return refused(programText("请填写站点（音效链接中的主机名，如 www.example.com）！"));
  profile.userAgent = form.userAgent;
  profile.referer = form.referer;
  profile.cookies = form.cookies;
  // A header of spaces alone leaves the form's cookies as they are. Any other header replaces them
  // wholly.
  if (form.cookieHeader.find_first_not_of(' ') != std::string::npos) {
    const CookieParse pasted = parseCookieHeader(form.cookieHeader, profile.host);
    if (pasted.error != CookieError::Ok) {
      // The item number is named only when the parser reports one above 0.
      std::string where = pasted.line > 0 ? programText("第") + intToText(pasted.line) + programText("项") : "";
      return refused(programText("粘贴的Cookie请求头") + where + programText("有误：") + cookieReason(pasted.error) +
                     programText("。"));
    }
    profile.cookies = joinCookieLines(pasted.lines);
  }

  // Any index from 0 up to Socks5's value is taken; anything else is refused.
  if (form.proxyKind < 0 || form.proxyKind > static_cast<int>(ProxyKind::Socks5)) {
    return refused(programText("请选择代理类型！"));
  }
  profile.proxy.kind = static_cast<ProxyKind>(form.proxyKind);
  // Only Http and Socks5 read the address, checked against the chosen kind's scheme. The profile
  // keeps the parsed host:port, not the typed text.
  if (profile.proxy.kind == ProxyKind::Http || profile.proxy.kind == ProxyKind::Socks5) {
    const ProxyAddress address = parseProxyAddress(
        form.proxyAddress, profile.proxy.kind == ProxyKind::Http ? ProxyScheme::Http : ProxyScheme::Socks5);
    if (address.error != ProxyAddressError::Ok) {
      return refused(programText("代理地址“") + form.proxyAddress + programText("”无法使用：") +
                     proxyReason(address.error) + programText("。"));
    }
    profile.proxy.address = address.hostPort;
  }
  // With no proxy, the user and password are dropped.
  if (profile.proxy.kind != ProxyKind::None) {
    profile.proxy.user = form.proxyUser;
    profile.proxy.password = form.proxyPassword;
  }

  // Counts are clamped silently, while the pause and the speed limit are refused when out of
  // range.
  profile.pace.maxAtOnce = std::clamp(form.maxAtOnce, 0, kMaxConcurrentTransfers);
  const std::optional<std::int64_t> pause = typedNumber(form.pauseMs);
  if (!pause || *pause > kMaxPauseMs) {
    return refused(programText("请求间隔须为0到") + intToText(kMaxPauseMs) +
                   programText("之间的整数（毫秒），请修改后再保存！"));
  }
  profile.pace.pauseMs = static_cast<int>(*pause);
  const std::optional<std::int64_t> limit = typedNumber(form.speedLimitKBps);
  // 0 means no limit. Any other value must lie between the minimum and the maximum inclusive, so a
  // value just below the minimum is refused, not raised.
  if (!limit || (*limit != 0 && (*limit < kMinSpeedLimitKBps || *limit > kMaxSpeedLimitKBps))) {
    return refused(programText("总限速须为0（不限速）或") + intToText(kMinSpeedLimitKBps) + programText("到") +
                   intToText(kMaxSpeedLimitKBps) + programText("之间的整数（KB/s），请修改后再保存！"));
  }
  profile.speedLimitKBps = static_cast<std::int32_t>(*limit);
  profile.connectionsPerFile = std::clamp(form.connectionsPerFile, kMinConnectionsPerFile, kMaxConnectionsPerFile);
  return {std::move(profile), {}};
}

ImportedCookies importCookieFile(std::string_view utf8Text) {
  const auto refusedFile = [](const CookieParse& parsed) {
    const std::string where = parsed.line > 0 ? programText("第") + intToText(parsed.line) + programText("行") : "";
    return ImportedCookies{std::nullopt, programText("cookies.txt") + where + programText("有误：") +
                                             cookieReason(parsed.error) + programText("。")};
  };
  // Checked before the conversion, which would hold a second copy of a huge file.
  if (utf8Text.size() > kMaxCookieTextBytes) return refusedFile({CookieError::TooLarge, 0, {}});
  // A conversion failure gets its own message instead of a parse error.
  ConvertResult text = utf8ToGb18030(utf8Text);
  if (text.error != ConvertError::Ok) {
    return {std::nullopt, programText("cookies.txt不是UTF-8文本，请用浏览器扩展重新导出！")};
  }
  const CookieParse parsed = parseCookieFile(text.text);
  if (parsed.error != CookieError::Ok) return refusedFile(parsed);
  return {joinCookieLines(parsed.lines), {}};
}

// The summary counts the cookie lines and joins the domains that cookieDomains gives. No lines
// gives the not-set text.
std::string cookieSummary(std::string_view cookies) {
  const std::vector<std::string> lines = cookieLinesOf(cookies);
  if (lines.empty()) return programText("未设置");
  std::string domains;
  for (const std::string& domain : cookieDomains(lines)) {
    if (!domains.empty()) domains += programText("、");
    domains += domain;
  }
  return intToText(static_cast<std::int64_t>(lines.size())) + programText("个Cookie（") + domains + programText("）");
}

}  // namespace sfx
