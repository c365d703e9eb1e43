/*
 * Times each side over several rounds, keeps each side's fastest run with the traffic it caused,
 * prints one line per side, and offers PASS/FAIL words and proxy clearing.
 */
#include "bench/side_by_side.h"

#include <cstdio>
#include <cstdlib>

namespace sfx::bench {

const char* verdict(bool met) { return met ? "PASS" : "FAIL"; }

void withoutEnvironmentProxies() {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
}

// Traffic is read after a run only when that run sets a new best, so the differences belong to the
// best run; a failed run returns false before anything prints.
bool measure(std::vector<Side>& sides, int runs, const TrafficCount& traffic) {
  for (int round = 0; round < runs; ++round) {
    for (Side& side : sides) {
      const Traffic before = traffic();
      double seconds = 0;
      if (!side.run(seconds)) {
        std::printf("  %s: a run failed\n", side.name.c_str());
        return false;
      }
      if (seconds < side.best) {
        const Traffic after = traffic();
        side.best = seconds;
        side.connections = after.connections - before.connections;
        side.requests = after.requests - before.requests;
      }
    }
  }
  for (const Side& side : sides) {
    std::printf("  %-44s %7.3f s  %4ld connections, %4ld requests\n", side.name.c_str(), side.best, side.connections,
                side.requests);
  }
  return true;
}

}  // namespace sfx::bench
