// The program on a distant server's link: a proxy of this process on
// 127.0.0.1 adds 25 ms each way (bench/latency_proxy.h) between every client
// and a server of this process. Two jobs, each side by side in one run at
// the program's default settings:
//  - 200 sound files of 100 KB: the download queue (the real controller and
//    engine, 同时下载 4, check period 200 ms) against `wget -i`,
//    `aria2c -j 4 -i` and `xargs -P 4 -n 1 curl -sO`;
//  - 50 listing pages of 200 KB: the program's harvest against one curl
//    process for all pages and `xargs -P 4 -n 1 curl`.
// The files are also set against the least four kept connections can take.
// Each side runs a few times, alternating, and keeps its best time. Every
// file is checked byte for byte; every page is counted whole. The proxy's
// connections and the server's requests are counted for each side, which is
// what tells connection reuse and parallelism apart.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a
// measurement could not be made or a file came out wrong.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "bench/harvest_pages.h"
#include "bench/harvest_process.h"
#include "bench/latency_pages.h"
#include "bench/latency_proxy.h"
#include "bench/queue_batch.h"
#include "bench/side_by_side.h"
#include "bench/sound_files.h"
#include "engine/curl_engine.h"
#include "tests/support/loopback_server.h"

namespace sfx::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kOneWayDelay = 25ms;
constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 100 * 1024;
constexpr int kPages = 50;
// The parallel tools run as many transfers at once as the queue's default.
constexpr int kParallel = kDefaultConcurrentTransfers;
// The check-period box's default text.
constexpr int kDefaultPeriodMs = 200;
constexpr int kRuns = 3;
// Targets: the files in at most half wget's time and at most 1.2 times
// aria2c's; the pages in at most 1.5 times the parallel curls'.
constexpr double kMaxFilesVsWget = 0.5;
constexpr double kMaxFilesVsAria2 = 1.2;
constexpr double kMaxPagesVsXargs = 1.5;
// The least kParallel kept connections can take for the files: a round trip
// for each connection's handshake, then one for each of its files. The queue
// within 1.1 times that.
constexpr double kMaxFilesVsBound = 1.1;

// What the server and the proxy saw.
struct ProxiedTraffic {
  std::atomic<long> requests{0};
  const LatencyProxy* proxy = nullptr;

  Traffic now() const { return {static_cast<long>(proxy->connectionsAccepted()), requests.load()}; }
};

// A request on a new connection through the proxy takes the handshake's
// round trip and its own; the next one on the same connection only its own.
// Both answers must arrive byte for byte.
bool proxyWorks(const LatencyProxy& proxy, const std::string& path, const std::string& expected) {
  httplib::Client client("127.0.0.1", proxy.port());
  client.set_keep_alive(true);
  const long before = proxy.connectionsAccepted();
  double seconds[2] = {};
  for (double& taken : seconds) {
    const auto start = Clock::now();
    const httplib::Result result = client.Get(path);
    taken = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!result || result->status != 200 || result->body != expected) {
      std::printf("  proxy self-check: the answer did not arrive intact\n");
      return false;
    }
  }
  const long connections = proxy.connectionsAccepted() - before;
  const double roundTripMs = 2 * std::chrono::duration<double, std::milli>(kOneWayDelay).count();
  const bool ok = seconds[0] >= 2 * roundTripMs && seconds[1] >= roundTripMs && connections == 1;
  std::printf(
      "  proxy self-check: new connection %.1f ms (>= %.0f), same connection %.1f ms (>= %.0f), "
      "%ld connection(s), %zu bytes intact: %s\n",
      seconds[0], 2 * roundTripMs, seconds[1], roundTripMs, connections, expected.size(), verdict(ok));
  return ok;
}

// The program's side: the queue at its defaults, 同时下载 4 and a check period of 200 ms.
bool queueRun(const std::vector<QueueRow>& rows, const std::filesystem::path& folder, double& seconds) {
  test::FakeToolkit ui;
  CurlEngine engine;
  const BatchRun batch = runQueueBatch(ui, engine, rows, folder, kDefaultPeriodMs);
  seconds = batch.seconds;
  return batch.ended;
}

std::vector<Side> fileSides(const std::vector<Sound>& sounds, const std::string& base,
                            const std::filesystem::path& root) {
  const std::filesystem::path list = root / "files.txt";
  {
    std::ofstream out(list);
    for (const Sound& sound : sounds) out << base << sound.path << '\n';
  }
  const std::filesystem::path folder = root / "files";
  // Each side writes into an empty folder, which must then hold exactly the files.
  auto checked = [folder](const ExpectedFiles& expected, const char* who, const std::function<bool(double&)>& run) {
    return [=](double& seconds) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      const bool ok = run(seconds) && holdsExactly(who, folder, expected);
      std::filesystem::remove_all(folder);
      return ok;
    };
  };
  auto tool = [](std::vector<std::string> argv) {
    return [argv](double& seconds) {
      const ProcessRun run = runProcess(argv);
      seconds = run.seconds;
      return run.exitCode == 0;
    };
  };
  std::vector<QueueRow> rows;
  for (const Sound& sound : sounds) rows.push_back({sound.title, base + sound.path});
  const ExpectedFiles byTitle = filesByTitle(sounds);
  const ExpectedFiles byUrl = filesByUrl(sounds);
  const std::string parallel = std::to_string(kParallel);
  return {
      {"Files_Queue (4 at once, 200 ms)",
       checked(byTitle, "queue", [rows, folder](double& seconds) { return queueRun(rows, folder, seconds); })},
      {"Files_Wget (wget -i)",
       checked(byUrl, "wget", tool({"wget", "-q", "--no-config", "--no-proxy", "-P", folder, "-i", list}))},
      {"Files_Aria2c (aria2c -j 4 -i)",
       checked(byUrl, "aria2c", tool({"aria2c", "-q", "--no-conf", "-j", parallel, "-d", folder, "-i", list}))},
      {"Files_XargsCurl (xargs -P 4 curl -sO)",
       checked(byUrl, "xargs curl",
               tool({"sh", "-c", "cd \"$1\" && xargs -P \"$2\" -n 1 curl -s --noproxy '*' -O < \"$3\"", "sh", folder,
                     parallel, list}))},
  };
}

std::vector<Side> pageSides(const std::vector<std::string>& pages, const std::string& base,
                            const std::filesystem::path& root) {
  std::vector<std::string> urls;
  std::size_t totalBytes = 0;
  for (int page = 1; page <= kPages; ++page) urls.push_back(base + listingPagePath(page));
  for (const std::string& page : pages) totalBytes += page.size();
  const std::filesystem::path list = root / "pages.txt";
  {
    std::ofstream out(list);
    for (const std::string& url : urls) out << url << '\n';
  }
  auto timed = [](const std::function<PagesRun()>& job) {
    return [job](double& seconds) {
      const PagesRun run = job();
      seconds = run.seconds;
      return run.ok;
    };
  };
  return {
      {"Pages_Harvest (4 at once)",
       timed([link = urls.front()] { return programHarvest(link, kPages, kSoundsPerListingPage); })},
      {"Pages_CurlOneProcess", timed([=] { return curlOneProcess(urls, totalBytes); })},
      {"Pages_XargsCurl (xargs -P 4 curl)", timed([=] { return curlXargs(list, totalBytes, kParallel); })},
  };
}

bool toolsPresent() {
  const ProcessRun run =
      runProcess({"sh", "-c", "command -v wget && command -v aria2c && command -v curl && command -v xargs"});
  return run.exitCode == 0;
}

int runBenchmark() {
  if (!toolsPresent()) {
    std::printf("latency_bench: wget, aria2c, curl or xargs missing (scripts/bench.sh installs them)\n");
    return 2;
  }
  const std::vector<Sound> sounds = makeSounds(kFiles, kFileBytes);
  std::vector<std::string> pages;
  for (int page = 1; page <= kPages; ++page) pages.push_back(listingPageUtf8(page, kListingPageBytes));

  ProxiedTraffic traffic;
  test::LoopbackServer server;
  server.http().set_tcp_nodelay(true);
  // A web server keeps a connection for many requests; httplib's default of
  // 5 would make every client connect again every fifth file.
  server.http().set_keep_alive_max_count(kFiles + kPages);
  server.http().Get(R"(/sounds/(\d+)\.wav)", [&](const httplib::Request& request, httplib::Response& response) {
    ++traffic.requests;
    const std::string number = request.matches[1].str();
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (error != std::errc() || index >= sounds.size()) {
      response.status = 404;
      return;
    }
    response.set_content(sounds[index].bytes, "audio/wav");
  });
  server.http().Get(R"(/yinxiao/m101/zonghe_0_0_0_0_0_0_(\d+)\.html)",
                    [&](const httplib::Request& request, httplib::Response& response) {
                      ++traffic.requests;
                      const int page = std::stoi(request.matches[1]);
                      if (page < 1 || page > kPages) {
                        response.status = 404;
                        return;
                      }
                      response.set_content(pages[page - 1], "text/html; charset=utf-8");
                    });
  server.start();
  LatencyProxy proxy(server.port(), kOneWayDelay);
  if (!proxy.start()) {
    std::printf("latency_bench: the proxy could not listen\n");
    return 2;
  }
  traffic.proxy = &proxy;
  const std::string base = "http://127.0.0.1:" + std::to_string(proxy.port());

  const std::filesystem::path root = std::filesystem::temp_directory_path() / "sfx-latency-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::printf("Through a proxy adding %lld ms each way, best of %d runs\n",
              static_cast<long long>(kOneWayDelay.count()), kRuns);
  if (!proxyWorks(proxy, sounds[0].path, sounds[0].bytes)) return 2;

  std::printf("%d files of %zu KB\n", kFiles, kFileBytes / 1024);
  std::vector<Side> files = fileSides(sounds, base, root);
  const TrafficCount count = [&traffic] { return traffic.now(); };
  const bool filesOk = measure(files, kRuns, count);
  std::printf("%d listing pages of %zu KB\n", kPages, kListingPageBytes / 1024);
  std::vector<Side> pageJobs = pageSides(pages, base, root);
  const bool pagesOk = measure(pageJobs, kRuns, count);
  std::filesystem::remove_all(root);
  if (!filesOk || !pagesOk) return 2;

  const double vsWget = files[0].best / files[1].best;
  const double vsAria2 = files[0].best / files[2].best;
  const double vsXargsFiles = files[0].best / files[3].best;
  const double pagesVsXargs = pageJobs[0].best / pageJobs[2].best;
  const double pagesVsCurl = pageJobs[0].best / pageJobs[1].best;
  const double bound = std::chrono::duration<double>(2 * kOneWayDelay).count() * (kFiles / kParallel + 1);
  const double vsBound = files[0].best / bound;
  std::printf("Ratios\n");
  std::printf("  files, queue / the bound of %d kept connections (%.2f s): %.3f (target <= %.1f) %s\n", kParallel,
              bound, vsBound, kMaxFilesVsBound, verdict(vsBound <= kMaxFilesVsBound));
  std::printf("  files, queue / wget:        %.3f (target <= %.1f) %s\n", vsWget, kMaxFilesVsWget,
              verdict(vsWget <= kMaxFilesVsWget));
  std::printf("  files, queue / aria2c -j 4: %.3f (target <= %.1f) %s\n", vsAria2, kMaxFilesVsAria2,
              verdict(vsAria2 <= kMaxFilesVsAria2));
  std::printf("  files, queue / xargs curl:  %.3f\n", vsXargsFiles);
  std::printf("  pages, harvest / xargs -P 4 curl: %.3f (target <= %.1f) %s\n", pagesVsXargs, kMaxPagesVsXargs,
              verdict(pagesVsXargs <= kMaxPagesVsXargs));
  std::printf("  pages, harvest / one curl process: %.3f\n", pagesVsCurl);
  const bool met = vsBound <= kMaxFilesVsBound && vsWget <= kMaxFilesVsWget && vsAria2 <= kMaxFilesVsAria2 &&
                   pagesVsXargs <= kMaxPagesVsXargs;
  return met ? 0 : 1;
}

}  // namespace
}  // namespace sfx::bench

int main() {
  sfx::bench::withoutEnvironmentProxies();
  return sfx::bench::runBenchmark();
}
