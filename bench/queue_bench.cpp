// The download queue as the user runs it: the real controller and engine,
// the list and the timers of an in-memory window driven by an event loop of
// this process, the files served from 127.0.0.1 in this process.
//
// Batch: 300 files of 50 KB, one transfer at a time (同时下载 1) at the
// default check period, against one `wget -i` of the same URLs, which also
// fetches one file after another; alternating, a few runs each, best times
// kept. What the queue costs beyond the transfers themselves shows here.
// Gap: 20 files, one at a time at the default check period, a few runs; the
// time from the engine reporting one transfer's end to the next transfer's
// start. A transfer's end starts the next one at once: no tick is waited for.
// Every file written is checked byte for byte, and nothing else may appear.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a
// measurement could not be made or a file came out wrong.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/harvest_process.h"
#include "bench/queue_batch.h"
#include "bench/queue_timed_download.h"
#include "bench/sound_files.h"
#include "engine/curl_engine.h"
#include "tests/support/loopback_server.h"

namespace sfx::bench {
namespace {

constexpr int kBatchFiles = 300;
constexpr std::size_t kFileBytes = 50 * 1024;  // a short sound effect
// wget fetches one file after another; so does the queue here.
constexpr int kOneAtATime = 1;
// Target: the batch within 1.5 times wget's time.
constexpr double kMaxBatchRatio = 1.5;
constexpr int kGapFiles = 20;
// The check-period box's default text.
constexpr int kDefaultPeriodMs = 200;
// Target: a finished transfer is followed by the next well within one
// period of the dispatch timer, which it no longer waits for.
constexpr double kMaxGapMs = kDefaultPeriodMs;
// Each batch takes a fraction of a second: on a shared machine its best of a
// few runs swings widely, and more runs cost little.
constexpr int kRuns = 5;

// Best and worst of the runs of one side.
struct Spread {
  double best = 0;
  double worst = 0;
};

Spread spreadOf(const std::vector<double>& values) {
  const auto [best, worst] = std::minmax_element(values.begin(), values.end());
  return {*best, *worst};
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

std::vector<QueueRow> rowsOf(const std::vector<Sound>& sounds, const test::LoopbackServer& server) {
  std::vector<QueueRow> rows;
  for (const Sound& sound : sounds) rows.push_back({sound.title, server.url(sound.path)});
  return rows;
}

struct BatchFigures {
  bool ok = false;  // every run ended with every file in place
  Spread queue;
  Spread wget;
};

BatchFigures measureBatch(const std::vector<Sound>& sounds, const test::LoopbackServer& server,
                          const std::filesystem::path& root) {
  const std::filesystem::path queueFolder = root / "queue";
  const std::filesystem::path wgetFolder = root / "wget";
  const std::filesystem::path list = root / "list.txt";
  {
    std::ofstream out(list);
    for (const Sound& sound : sounds) out << server.url(sound.path) << '\n';
  }
  const std::vector<QueueRow> rows = rowsOf(sounds, server);
  const ExpectedFiles queueExpected = filesByTitle(sounds);
  const ExpectedFiles wgetExpected = filesByUrl(sounds);
  BatchFigures figures;
  std::vector<double> queueTimes;
  std::vector<double> wgetTimes;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::create_directories(queueFolder);
    test::FakeToolkit ui;
    ui.concurrency = kOneAtATime;
    CurlEngine engine;
    const BatchRun batch = runQueueBatch(ui, engine, rows, queueFolder, kDefaultPeriodMs);
    if (!batch.ended || !holdsExactly("queue_bench", queueFolder, queueExpected)) return figures;
    std::filesystem::remove_all(queueFolder);
    queueTimes.push_back(batch.seconds);

    const ProcessRun wget =
        runProcess({"wget", "-q", "--no-config", "--no-proxy", "-P", wgetFolder.string(), "-i", list.string()});
    if (wget.exitCode != 0 || !holdsExactly("queue_bench", wgetFolder, wgetExpected)) return figures;
    std::filesystem::remove_all(wgetFolder);
    wgetTimes.push_back(wget.seconds);
  }
  figures.ok = true;
  figures.queue = spreadOf(queueTimes);
  figures.wget = spreadOf(wgetTimes);
  return figures;
}

struct GapFigures {
  bool ok = false;
  // One per pair of successive transfers, over all runs: from the engine's
  // report of one's end to the start of the next.
  std::vector<double> gapsMs;
  int busyRefusals = 0;
};

GapFigures measureGaps(const std::vector<Sound>& sounds, const test::LoopbackServer& server,
                       const std::filesystem::path& root) {
  const std::filesystem::path folder = root / "gaps";
  const std::vector<QueueRow> rows = rowsOf(sounds, server);
  const ExpectedFiles expected = filesByTitle(sounds);
  GapFigures figures;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::create_directories(folder);
    test::FakeToolkit ui;
    ui.concurrency = kOneAtATime;
    CurlEngine curl;
    const auto times = std::make_shared<TransferTimes>();
    TimedEngine engine(curl, times);
    const BatchRun batch = runQueueBatch(ui, engine, rows, folder, kDefaultPeriodMs);
    if (!batch.ended || !holdsExactly("queue_bench", folder, expected)) return figures;
    std::filesystem::remove_all(folder);
    const std::lock_guard lock(times->mutex);
    const auto& starts = times->starts;
    const auto& ends = times->endsReported;
    if (starts.size() != sounds.size() || ends.size() != sounds.size()) {
      std::fprintf(stderr, "queue_bench: %zu starts and %zu ends for %zu files\n", starts.size(), ends.size(),
                   sounds.size());
      return figures;
    }
    for (std::size_t i = 1; i < starts.size(); ++i) {
      figures.gapsMs.push_back(std::chrono::duration<double, std::milli>(starts[i] - ends[i - 1]).count());
    }
    figures.busyRefusals += times->busyRefusals;
  }
  figures.ok = true;
  return figures;
}

int runBenchmark() {
  const std::vector<Sound> sounds = makeSounds(kBatchFiles, kFileBytes);
  test::LoopbackServer server;
  // Headers and body go out in separate writes; without this each file
  // would wait for a delayed acknowledgement on either side.
  server.http().set_tcp_nodelay(true);
  // A web server keeps a connection for many requests; httplib's default of
  // 5 would make both sides connect again every fifth file.
  server.http().set_keep_alive_max_count(kBatchFiles);
  server.http().Get(R"(/sounds/(\d+)\.wav)", [&](const httplib::Request& request, httplib::Response& response) {
    const std::string number = request.matches[1].str();
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (error != std::errc() || index >= sounds.size()) {
      response.status = 404;
      return;
    }
    response.set_content(sounds[index].bytes, "audio/wav");
  });
  server.start();

  const std::filesystem::path root = std::filesystem::temp_directory_path() / "sfx-queue-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const BatchFigures batch = measureBatch(sounds, server, root);
  const GapFigures gaps =
      batch.ok ? measureGaps({sounds.begin(), sounds.begin() + kGapFiles}, server, root) : GapFigures{};
  std::filesystem::remove_all(root);
  if (!batch.ok || !gaps.ok) {
    std::printf("queue_bench: a run failed or wrote a wrong file\n");
    return 2;
  }

  const double ratio = batch.queue.best / batch.wget.best;
  std::printf("Batch_Queue1x200ms %8.3f s  (%.3f .. %.3f over %d runs)\n", batch.queue.best, batch.queue.best,
              batch.queue.worst, kRuns);
  std::printf("Batch_Wget         %8.3f s  (%.3f .. %.3f over %d runs)\n", batch.wget.best, batch.wget.best,
              batch.wget.worst, kRuns);
  std::printf("  queue / wget: %.3f (target <= %.2f)\n", ratio, kMaxBatchRatio);

  const Spread gap = spreadOf(gaps.gapsMs);
  std::printf("Gap_Queue200ms     mean %.2f ms, max %.2f ms over %zu gaps (target max <= %.0f ms)\n", mean(gaps.gapsMs),
              gap.worst, gaps.gapsMs.size(), kMaxGapMs);
  std::printf("  addTask refused as busy: %d times\n", gaps.busyRefusals);
  return ratio <= kMaxBatchRatio && gap.worst <= kMaxGapMs ? 0 : 1;
}

}  // namespace
}  // namespace sfx::bench

int main() { return sfx::bench::runBenchmark(); }
