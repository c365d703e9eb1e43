// The batch's total speed limit (a site profile's 总限速): a 20 MB batch at
// 1 MB/s, as one file, as two files under way at once that share the limit,
// and as one file fetched in four ranges at once (its server serves ranges,
// with a validator), which share it as any transfers do, against `curl --limit-rate 1M` and `wget --limit-rate=1m`
// fetching the same 20 MB from the same server on 127.0.0.1. One run each: every run takes about 20 s. Every file
// written is checked byte for byte.
//
// libcurl's own limit (CURLOPT_MAX_RECV_SPEED_LARGE, which the engine and
// the curl tool both use) starts its average afresh every few seconds and
// forgives what was read over the limit just before, so both run somewhat
// fast; wget keeps to its limit closely.
//
// Exit status: 0 when the targets are met, 1 when one is missed, 2 when a
// measurement could not be made or a file came out wrong.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/harvest_process.h"
#include "engine/curl_engine.h"
#include "platform/encoding.h"
#include "ports/site_profile.h"
#include "tests/support/loopback_server.h"

namespace sfx::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMB = 1024 * 1024;
constexpr std::int64_t kBatchBytes = 20 * kMB;
constexpr std::int64_t kLimitBytesPerSecond = 1 * kMB;
constexpr double kExpectedSeconds = static_cast<double>(kBatchBytes) / kLimitBytesPerSecond;
// Target: the batch takes 20 s within 10 %.
constexpr double kTolerance = 0.10;
// Two files that share the limit end together; one that took the whole limit
// would end at half the batch's time. Target: the first ends at least this
// far into the batch.
constexpr double kMinSharedEnd = 0.8;
// A limited client stops reading for a while after a fast start (the curl
// tool does, for seconds): the server waits for it as a real one would,
// rather than giving up after httplib's default 5 s.
constexpr time_t kServerWriteTimeoutSeconds = 60;
constexpr auto kTaskLimit = std::chrono::seconds(60);
// 分段下载 at its default.
constexpr int kRanges = kDefaultConnectionsPerFile;

std::string content(std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  std::uint32_t x = seed;
  for (char& c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One task of the engine, its end's time kept.
class Transfer {
 public:
  Transfer(CurlEngine& engine, const std::string& url, const std::filesystem::path& target, int ranges)
      : download_(engine.makeDownload()) {
    param_.taskFlags = kTaskFlagDownload;
    param_.connectionCount = ranges;
    param_.url = url;
    param_.localFile = utf8ToGb18030(target.string()).text;
    param_.stateRoutine = [this](int code, int, std::int64_t, std::int64_t outcome, int) {
      if (code != kCodeEnded) return;
      const std::lock_guard lock(mutex_);
      ended_ = Clock::now();
      completed_ = static_cast<TransferOutcome>(outcome) == TransferOutcome::Completed;
      changed_.notify_all();
    };
    param_.messageRoutine = [](int, std::string_view, std::string_view message, int kind, int) {
      if (kind == kMessageError)
        std::fprintf(stderr, "engine: %.*s\n", static_cast<int>(message.size()), message.data());
    };
  }
  bool start() { return download_->addTask(param_) == AddTaskResult::Accepted; }
  // The time it ended, when it completed within the limit.
  std::optional<Clock::time_point> waitEnded() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kTaskLimit, [this] { return ended_.has_value(); }) || !completed_) return {};
    return ended_;
  }

 private:
  std::unique_ptr<Download> download_;
  TaskParam param_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> ended_;
  bool completed_ = false;
};

// The engine fetches `names` at once under the total limit, each in up to
// `ranges` ranges; the seconds from the start to each one's end, or none
// when one failed or came out wrong.
std::optional<std::vector<double>> engineBatch(const test::LoopbackServer& server, const std::filesystem::path& folder,
                                               const std::vector<std::string>& names,
                                               const std::vector<const std::string*>& bodies, int ranges = 1) {
  CurlEngine engine;
  engine.setTotalSpeedLimit(kLimitBytesPerSecond);
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (const std::string& name : names)
    transfers.push_back(std::make_unique<Transfer>(engine, server.url("/" + name), folder / name, ranges));
  const Clock::time_point start = Clock::now();
  for (auto& transfer : transfers) {
    if (!transfer->start()) return std::nullopt;
  }
  std::vector<double> ends;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    const std::optional<Clock::time_point> ended = transfers[i]->waitEnded();
    if (!ended || readAll(folder / names[i]) != *bodies[i]) return std::nullopt;
    ends.push_back(std::chrono::duration<double>(*ended - start).count());
    std::filesystem::remove(folder / names[i]);
  }
  return ends;
}

std::optional<double> tool(const std::vector<std::string>& argv, const std::filesystem::path& target,
                           const std::string& body) {
  const ProcessRun run = runProcess(argv);
  const std::string written = readAll(target);
  std::filesystem::remove(target);
  if (run.exitCode != 0 || written != body) {
    std::fprintf(stderr, "%s: exit status %d, %zu of %zu bytes written%s\n", argv[0].c_str(), run.exitCode,
                 written.size(), body.size(), written.size() == body.size() ? " (not the same)" : "");
    return std::nullopt;
  }
  return run.seconds;
}

bool within(double seconds) { return std::abs(seconds - kExpectedSeconds) <= kExpectedSeconds * kTolerance; }

int runBenchmark() {
  const std::string whole = content(static_cast<std::size_t>(kBatchBytes), 3);
  const std::string half1 = content(static_cast<std::size_t>(kBatchBytes / 2), 5);
  const std::string half2 = content(static_cast<std::size_t>(kBatchBytes / 2), 9);
  test::LoopbackServer server;
  server.http().Get("/whole.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(whole, "application/octet-stream");
  });
  server.http().Get("/half1.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(half1, "application/octet-stream");
  });
  server.http().Get("/half2.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(half2, "application/octet-stream");
  });
  // The same file offered for splitting: its length, ranges and a validator.
  std::atomic<int> rangesAsked{0};
  server.http().Get("/ranges.bin", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Range")) ++rangesAsked;
    res.set_header("ETag", "\"20mb\"");
    res.set_header("Accept-Ranges", "bytes");
    res.set_content(whole, "application/octet-stream");
  });
  server.http().set_write_timeout(kServerWriteTimeoutSeconds, 0);
  server.start();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sfx-speed-limit-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  const auto one = engineBatch(server, folder, {"whole.bin"}, {&whole});
  const auto two = engineBatch(server, folder, {"half1.bin", "half2.bin"}, {&half1, &half2});
  const auto split = engineBatch(server, folder, {"ranges.bin"}, {&whole}, kRanges);
  const std::string url = server.url("/whole.bin");
  const std::filesystem::path target = folder / "whole.bin";
  const auto curl =
      tool({"curl", "-sS", "--noproxy", "*", "--limit-rate", "1M", "-o", target.string(), url}, target, whole);
  const auto wget = tool({"wget", "-q", "--no-proxy", "--limit-rate=1m", "-O", target.string(), url}, target, whole);
  std::filesystem::remove_all(folder);
  if (!one || !two || !split || !curl || !wget) {
    std::printf(
        "speed_limit_bench: a run failed or wrote a wrong file (engine, one file: %s; two files: %s; in ranges: %s;"
        " curl: %s; wget: %s)\n",
        one ? "ok" : "failed", two ? "ok" : "failed", split ? "ok" : "failed", curl ? "ok" : "failed",
        wget ? "ok" : "failed");
    return 2;
  }
  if (rangesAsked != kRanges) {
    std::printf("speed_limit_bench: the file offered for splitting was asked in %d ranges, not %d\n",
                rangesAsked.load(), kRanges);
    return 2;
  }

  const double twoBatch = std::max((*two)[0], (*two)[1]);
  const double firstEnd = std::min((*two)[0], (*two)[1]);
  auto rate = [](double seconds) { return static_cast<double>(kBatchBytes) / kMB / seconds; };
  std::printf("20 MB at a limit of 1 MB/s (target %.0f s within %.0f %%)\n", kExpectedSeconds, kTolerance * 100);
  std::printf("Limit_EngineOneFile   %7.2f s  %5.3f MB/s\n", (*one)[0], rate((*one)[0]));
  std::printf("Limit_EngineTwoFiles  %7.2f s  %5.3f MB/s  (ends %.2f s and %.2f s)\n", twoBatch, rate(twoBatch),
              (*two)[0], (*two)[1]);
  std::printf("Limit_EngineInRanges  %7.2f s  %5.3f MB/s  (%d ranges at once)\n", (*split)[0], rate((*split)[0]),
              kRanges);
  std::printf("Limit_CurlLimitRate   %7.2f s  %5.3f MB/s\n", *curl, rate(*curl));
  std::printf("Limit_WgetLimitRate   %7.2f s  %5.3f MB/s\n", *wget, rate(*wget));
  const bool shared = firstEnd >= kMinSharedEnd * twoBatch;
  std::printf(
      "  one file within target: %s; two files within target: %s; the first of the two ends at %.0f %% of"
      " the batch (target >= %.0f %%: shared): %s; one file in ranges within target: %s\n",
      within((*one)[0]) ? "yes" : "NO", within(twoBatch) ? "yes" : "NO", firstEnd / twoBatch * 100, kMinSharedEnd * 100,
      shared ? "yes" : "NO", within((*split)[0]) ? "yes" : "NO");
  return within((*one)[0]) && within(twoBatch) && shared && within((*split)[0]) ? 0 : 1;
}

}  // namespace
}  // namespace sfx::bench

int main() { return sfx::bench::runBenchmark(); }
