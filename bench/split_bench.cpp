// A large file from a server that caps each connection's rate: 64 MB from
// Debian's nginx on 127.0.0.1 with `limit_rate 1m` (1 MB/s per request),
// HTTP/1.1 over TLS with a certificate of an authority the benchmark makes,
// and ranges served as nginx serves any static file (Accept-Ranges, ETag,
// Last-Modified). Side by side in one run:
//  - the program's engine at its defaults (the profile's 4 ranges at once,
//    同时下载 4), which splits the file;
//  - `aria2c -x 4 -s 4`, the reference, which opens only two connections
//    for 64 MB (its least piece, -k, is 20 MB by default), and the same with
//    `-k 1M`, which opens four;
//  - `curl`, one connection, as the bound one connection sets.
// Every file is checked byte for byte, and nginx's log counts each side's
// requests and connections. The machine's load average is printed before
// and after, since it is shared.
//
// Exit status: 0 when the target is met, 1 when it is missed, 2 when a
// measurement could not be made or a file came out wrong.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/harvest_process.h"
#include "engine/curl_engine.h"
#include "platform/encoding.h"
#include "ports/site_profile.h"
#include "tests/support/nginx_server.h"
#include "tests/support/self_signed_certificate.h"

namespace sfx::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kMB = 1024 * 1024;
constexpr std::size_t kFileBytes = 64 * kMB;
// nginx's cap for each request, which over HTTP/1.1 is each connection.
constexpr char kRateCap[] = "limit_rate 1m;";
constexpr int kAria2Connections = 4;
// Target: within 1.1 times aria2c's time.
constexpr double kMaxVsAria2 = 1.1;
// One connection at 1 MB/s takes a little over a minute; this bounds a run gone wrong.
constexpr auto kTaskLimit = std::chrono::minutes(3);

void printLoad(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("Load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

std::string content(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 7;
  for (char& c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

bool sameAs(const fs::path& path, const std::string& body) {
  std::ifstream in(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(path);
  return written == body;
}

// The engine at the defaults a site without a profile of its own has; the
// seconds from the task's start to its end, when it completed.
std::optional<double> engineFetch(const std::string& url, const std::string& authority, const fs::path& target) {
  EngineOptions options;
  options.caBundleFile = authority;
  CurlEngine engine(options);
  std::unique_ptr<Download> download = engine.makeDownload();
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Clock::time_point> ended;
  bool completed = false;
  TaskParam param;
  param.taskFlags = kTaskFlagDownload;
  param.url = url;
  param.localFile = utf8ToGb18030(target.string()).text;
  param.connectionCount = SiteProfile{}.connectionsPerFile;
  param.stateRoutine = [&](int code, int, std::int64_t, std::int64_t outcome, int) {
    if (code != kCodeEnded) return;
    const std::lock_guard lock(mutex);
    ended = Clock::now();
    completed = static_cast<TransferOutcome>(outcome) == TransferOutcome::Completed;
    changed.notify_all();
  };
  param.messageRoutine = [](int, std::string_view, std::string_view message, int kind, int) {
    if (kind == kMessageError || kind == kMessageRetry)
      std::fprintf(stderr, "engine: %.*s\n", static_cast<int>(message.size()), message.data());
  };
  const Clock::time_point start = Clock::now();
  if (download->addTask(param) != AddTaskResult::Accepted) return std::nullopt;
  std::unique_lock lock(mutex);
  if (!changed.wait_for(lock, kTaskLimit, [&] { return ended.has_value(); }) || !completed) return std::nullopt;
  return std::chrono::duration<double>(*ended - start).count();
}

std::optional<double> tool(const std::vector<std::string>& argv, const fs::path& target, const std::string& body) {
  const ProcessRun run = runProcess(argv);
  if (run.exitCode != 0 || !sameAs(target, body)) {
    std::fprintf(stderr, "%s: exit status %d, or the file is not the server's\n", argv[0].c_str(), run.exitCode);
    return std::nullopt;
  }
  return run.seconds;
}

// The requests and connections nginx logged since `before` of its requests.
void printTraffic(const char* side, const test::NginxServer& server, std::size_t& before) {
  const std::vector<test::NginxRequest> requests = server.requests();
  std::set<std::string> connections;
  int partial = 0;
  for (std::size_t i = before; i < requests.size(); ++i) {
    connections.insert(requests[i].connection);
    if (requests[i].status == 206) ++partial;
  }
  std::printf("  %-8s %zu requests (%d of them ranges) on %zu connections\n", side, requests.size() - before, partial,
              connections.size());
  before = requests.size();
}

int runBenchmark() {
  for (const char* name : {"nginx", "aria2c", "curl", "openssl"}) {
    if (runProcess({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}).exitCode != 0) {
      std::printf("split_bench: %s missing (scripts/bench.sh installs it)\n", name);
      return 2;
    }
  }
  const fs::path root = fs::temp_directory_path() / "sfx-split-bench";
  fs::remove_all(root);
  for (const char* folder : {"keys", "site", "nginx", "out"}) fs::create_directories(root / folder);
  const std::string keys = (root / "keys").string();
  const std::optional<test::CertificateFiles> authority = test::makeCertificateAuthority(keys, "bench");
  const std::optional<test::CertificateFiles> certificate =
      authority ? test::makeSignedCertificate(keys, "server", *authority) : std::nullopt;
  if (!certificate) {
    std::printf("split_bench: openssl could not make the certificates\n");
    return 2;
  }
  const std::string body = content(kFileBytes);
  {
    std::ofstream file(root / "site" / "pack.zip", std::ios::binary);
    file.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!file.flush()) {
      std::printf("split_bench: the site's file could not be written\n");
      return 2;
    }
  }
  test::NginxServer server((root / "nginx").string(), (root / "site").string(), *certificate, false, kRateCap);
  if (!server.start()) {
    std::printf("split_bench: nginx did not start\n");
    return 2;
  }
  const std::string url = server.url("/pack.zip");
  const fs::path out = root / "out";
  const std::string ca = authority->certificate;

  printLoad("before");
  std::size_t logged = 0;
  const std::optional<double> engine = engineFetch(url, ca, out / "pack.zip");
  const bool engineSame = engine && sameAs(out / "pack.zip", body);
  printTraffic("engine", server, logged);
  const auto aria2c = [&](std::vector<std::string> extra) {
    std::vector<std::string> argv{"aria2c",
                                  "-q",
                                  "--no-conf",
                                  "-x",
                                  std::to_string(kAria2Connections),
                                  "-s",
                                  std::to_string(kAria2Connections),
                                  "--ca-certificate=" + ca,
                                  "-d",
                                  out.string(),
                                  "-o",
                                  "pack.zip"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    return tool(argv, out / "pack.zip", body);
  };
  const std::optional<double> aria2 = aria2c({});
  printTraffic("aria2c", server, logged);
  const std::optional<double> aria2Small = aria2c({"-k", "1M"});
  printTraffic("aria2c-k", server, logged);
  const std::optional<double> curl =
      tool({"curl", "-sS", "--noproxy", "*", "--cacert", ca, "-o", (out / "pack.zip").string(), url}, out / "pack.zip",
           body);
  printTraffic("curl", server, logged);
  printLoad("after");
  server.stop();
  fs::remove_all(root);
  if (!engineSame || !aria2 || !aria2Small || !curl) {
    std::printf(
        "split_bench: a run failed or wrote a wrong file (engine: %s; aria2c: %s; aria2c -k 1M: %s; curl: %s)\n",
        engineSame ? "ok" : "failed", aria2 ? "ok" : "failed", aria2Small ? "ok" : "failed", curl ? "ok" : "failed");
    return 2;
  }
  const auto rate = [](double seconds) { return static_cast<double>(kFileBytes) / kMB / seconds; };
  std::printf("64 MB from a server capped at 1 MB/s per connection, HTTP/1.1 over TLS\n");
  std::printf("Split_Engine        %7.2f s  %5.2f MB/s  (its defaults: %d ranges at once)\n", *engine, rate(*engine),
              SiteProfile{}.connectionsPerFile);
  std::printf("Split_Aria2c_x4_s4  %7.2f s  %5.2f MB/s\n", *aria2, rate(*aria2));
  std::printf("Split_Aria2c_k1M    %7.2f s  %5.2f MB/s\n", *aria2Small, rate(*aria2Small));
  std::printf("Split_CurlOne       %7.2f s  %5.2f MB/s\n", *curl, rate(*curl));
  const double ratio = *engine / *aria2;
  const double ratioSmall = *engine / *aria2Small;
  const bool met = ratio <= kMaxVsAria2 && ratioSmall <= kMaxVsAria2;
  std::printf(
      "  engine / aria2c = %.2f, engine / aria2c -k 1M = %.2f (target <= %.1f for both): %s;"
      " engine / one connection = %.2f\n",
      ratio, ratioSmall, kMaxVsAria2, met ? "met" : "MISSED", *engine / *curl);
  return met ? 0 : 1;
}

}  // namespace
}  // namespace sfx::bench

int main() { return sfx::bench::runBenchmark(); }
