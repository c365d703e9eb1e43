/*
 * Copies numbers read back from the record into a SiteProfile and keeps each within its allowed
 * range. A proxy kind outside the enum becomes None, the pace numbers are clamped, and a speed
 * limit or connection count out of range falls back to a fixed value.
 */
#include "platform/kept_profile.h"

#include <algorithm>

namespace sfx {

void takeKeptNumbers(SiteProfile& profile, const KeptProfileNumbers& kept) {
  const std::optional<std::int64_t> kind = kept.proxyKind;
  profile.proxy.kind = kind && *kind >= 0 && *kind <= static_cast<std::int64_t>(ProxyKind::Socks5)
                           ? static_cast<ProxyKind>(*kind)
                           : ProxyKind::None;
  // Clamped, not reset: a kept maxAtOnce of -3 becomes 0.
  profile.pace.maxAtOnce = static_cast<int>(std::clamp<std::int64_t>(kept.maxAtOnce, 0, kMaxConcurrentTransfers));
  profile.pace.pauseMs = static_cast<int>(std::clamp<std::int64_t>(kept.pauseMs, 0, kMaxPauseMs));
  const std::int64_t limit = kept.speedLimitKBps;
  profile.speedLimitKBps =
      limit >= kMinSpeedLimitKBps && limit <= kMaxSpeedLimitKBps ? static_cast<std::int32_t>(limit) : 0;
  const std::int64_t ranges = kept.connectionsPerFile;
  profile.connectionsPerFile = ranges >= kMinConnectionsPerFile && ranges <= kMaxConnectionsPerFile
                                   ? static_cast<int>(ranges)
                                   : kDefaultConnectionsPerFile;
}

}  // namespace sfx
