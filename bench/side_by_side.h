// Sides of one job measured side by side: each run in turn, a few rounds,
// keeping each side's best time and the connections and requests its best
// run made, as the benchmark's counter of traffic tells them.
#pragma once

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace sfx::bench {

struct Side {
  std::string name;
  std::function<bool(double& seconds)> run;  // false when the run failed
  double best = std::numeric_limits<double>::infinity();
  long connections = 0;  // of the best run
  long requests = 0;
};

// The connections and requests the server side has seen so far.
struct Traffic {
  long connections = 0;
  long requests = 0;
};
using TrafficCount = std::function<Traffic()>;

// Runs every side `runs` times, one after another in each round, and prints
// each side's best; false when a run failed.
bool measure(std::vector<Side>& sides, int runs, const TrafficCount& traffic);

const char* verdict(bool met);

// Takes the proxies of the environment away, so that every side goes
// straight to the benchmark's server or proxy: no tool may take one.
void withoutEnvironmentProxies();

}  // namespace sfx::bench
