/*
 * Fills the request side of a row's TaskParam. setRowTask sets the fixed fields from the row and
 * constants. It then looks up the site profile by the host of the row's source page, or by the
 * host in the link box when the row has no source page, and passes that profile to
 * setRequestFields. setRequestFields copies the Referer, User-Agent, proxy and connection count
 * from it.
 */
#include "queue/row_request.h"

#include <utility>

#include "text/proxy_address.h"
#include "text/url_host.h"

namespace sfx {

std::string profileHostOf(std::string_view sourcePage, std::string_view link) {
  return hostOfUrl(sourcePage.empty() ? link : sourcePage);
}

void setRequestFields(TaskParam& param, const SiteProfile& profile, std::string_view sourcePage) {
  const std::string_view referer = sourcePage.empty() ? std::string_view(profile.referer) : sourcePage;
  param.refererValue = referer.empty() ? std::nullopt : std::optional<std::string>(referer);
  param.userAgent = profile.userAgent;
  const ProxySetting& proxy = profile.proxy;
  param.systemProxy = proxy.kind == ProxyKind::System;
  // Cleared first, so a proxy already in param does not survive a profile without an HTTP or
  // SOCKS5 proxy.
  param.proxyServer.reset();
  if (proxy.kind == ProxyKind::Http || proxy.kind == ProxyKind::Socks5) {
    param.proxyServer =
        proxyUrlOf(proxy.address, proxy.kind == ProxyKind::Http ? ProxyScheme::Http : ProxyScheme::Socks5);
  }
  // Credentials are kept only when some proxy is in use, so a direct connection gets an empty user
  // and password even if the profile holds them.
  const bool proxied = param.systemProxy || param.proxyServer;
  param.proxyUser = proxied ? proxy.user : std::string();
  param.proxyPassword = proxied ? proxy.password : std::string();
  param.connectionCount = profile.connectionsPerFile;
}

void setRowTask(TaskParam& param, Toolkit& ui, ProfileRecord* profiles, int row, std::string targetPath,
                std::string folderKey) {
  param.localFile = std::move(targetPath);
  param.taskFlags = kTaskFlagDownload;
  param.url = ui.cellText(row, kColumnUrl);
  param.connectTimeout = kTransferTimeoutMs;
  param.sendTimeout = kTransferTimeoutMs;
  param.receiveTimeout = kTransferTimeoutMs;
  param.speedLimit = 0;
  param.folderKey = std::move(folderKey);
  const std::string sourcePage = ui.rowSourcePage(row);
  setRequestFields(param, profileOf(profiles, profileHostOf(sourcePage, ui.editText(EditBox::Link))), sourcePage);
}

}  // namespace sfx
