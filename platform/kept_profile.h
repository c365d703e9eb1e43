// How the record reads a site profile's numbers back (ports/site_profile.h):
// a number no version of the program writes, or one out of its range, reads
// as the default, so that a record changed by hand or by a later program
// never gives the engine a pace or a limit it cannot take.
#pragma once

#include <cstdint>
#include <optional>

#include "ports/site_profile.h"

namespace sfx {

struct KeptProfileNumbers {
  std::optional<std::int64_t> proxyKind;  // none: not a whole number
  std::int64_t maxAtOnce = 0;
  std::int64_t pauseMs = 0;
  std::int64_t speedLimitKBps = 0;
  std::int64_t connectionsPerFile = kDefaultConnectionsPerFile;
};

// Puts the numbers into `profile`, each within its range or at its default.
void takeKeptNumbers(SiteProfile& profile, const KeptProfileNumbers& kept);

}  // namespace sfx
