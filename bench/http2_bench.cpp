// The program on a distant site that speaks HTTP/2: Debian's nginx with
// http2 on, TLS with a certificate of an authority the benchmark makes
// (trusted through SSL_CERT_FILE, as a company's own would be), behind the
// latency proxy (bench/latency_proxy.h) adding 25 ms each way, which passes
// the TLS bytes on untouched. Two jobs, each side by side in one run:
//  - 200 sound files of 100 KB: the download queue at its defaults
//    (同时下载 4, check period 200 ms) against `curl -Z --parallel-max 50`,
//    `aria2c -j 4 -i` and `wget2 -i`;
//  - 50 listing pages of 200 KB: the program's harvest against
//    `curl -Z --parallel-max 50`.
// Each side runs a few times, alternating, and keeps its best time; every
// file is checked byte for byte and every page counted whole. nginx's log
// counts each side's connections and requests. The machine's load average
// is printed before and after, since it is shared.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a
// measurement could not be made or a file came out wrong.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/harvest_pages.h"
#include "bench/harvest_process.h"
#include "bench/latency_pages.h"
#include "bench/latency_proxy.h"
#include "bench/queue_batch.h"
#include "bench/side_by_side.h"
#include "bench/sound_files.h"
#include "engine/curl_engine.h"
#include "tests/support/nginx_server.h"
#include "tests/support/self_signed_certificate.h"

namespace sfx::bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kOneWayDelay = 25ms;
constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 100 * 1024;
constexpr int kPages = 50;
// The check-period box's default text.
constexpr int kDefaultPeriodMs = 200;
constexpr int kRuns = 3;
// What curl -Z is given: as many at once as its users commonly ask.
constexpr int kCurlParallel = 50;
// aria2c at the queue's default of four at once.
constexpr int kAria2Parallel = 4;
// Targets: files within 1.5 times curl -Z's time and in at most a third of
// aria2c's and wget2's; pages within 1.5 times curl -Z's.
constexpr double kMaxVsCurl = 1.5;
constexpr double kMaxVsAria2AndWget2 = 1.0 / 3.0;

void printLoad(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("Load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

std::function<bool(double&)> tool(std::vector<std::string> argv) {
  return [argv](double& seconds) {
    const ProcessRun run = runProcess(argv);
    seconds = run.seconds;
    return run.exitCode == 0;
  };
}

// curl fetching in parallel on HTTP/2 streams, trusting the benchmark's authority; the URLs follow.
std::vector<std::string> curlZ(const std::string& authority) {
  return {"curl",
          "-s",
          "--no-progress-meter",
          "--noproxy",
          "*",
          "--cacert",
          authority,
          "-Z",
          "--parallel-max",
          std::to_string(kCurlParallel)};
}

std::vector<Side> fileSides(const std::vector<Sound>& sounds, const std::string& base, const std::string& authority,
                            const fs::path& root) {
  const fs::path list = root / "files.txt";
  std::vector<std::string> urls;
  {
    std::ofstream out(list);
    for (const Sound& sound : sounds) {
      urls.push_back(base + sound.path);
      out << urls.back() << '\n';
    }
  }
  const fs::path folder = root / "files";
  // Each side writes into an empty folder, which must then hold exactly the files.
  auto checked = [folder](const ExpectedFiles& expected, const char* who, const std::function<bool(double&)>& run) {
    return [=](double& seconds) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      const bool ok = run(seconds) && holdsExactly(who, folder, expected);
      fs::remove_all(folder);
      return ok;
    };
  };
  std::vector<QueueRow> rows;
  for (const Sound& sound : sounds) rows.push_back({sound.title, base + sound.path});
  std::vector<std::string> curl = curlZ(authority);
  curl.insert(curl.end(), {"--output-dir", folder.string(), "--remote-name-all"});
  curl.insert(curl.end(), urls.begin(), urls.end());
  const ExpectedFiles byTitle = filesByTitle(sounds);
  const ExpectedFiles byUrl = filesByUrl(sounds);
  return {
      {"Files_Queue (defaults: 4 connections)", checked(byTitle, "queue",
                                                        [rows, folder](double& seconds) {
                                                          test::FakeToolkit ui;
                                                          CurlEngine engine;
                                                          const BatchRun batch =
                                                              runQueueBatch(ui, engine, rows, folder, kDefaultPeriodMs);
                                                          seconds = batch.seconds;
                                                          return batch.ended;
                                                        })},
      {"Files_CurlZ (curl -Z --parallel-max 50)", checked(byUrl, "curl -Z", tool(curl))},
      {"Files_Aria2c (aria2c -j 4 -i)",
       checked(byUrl, "aria2c",
               tool({"aria2c", "-q", "--no-conf", "-j", std::to_string(kAria2Parallel), "--ca-certificate=" + authority,
                     "-d", folder.string(), "-i", list.string()}))},
      {"Files_Wget2 (wget2 -i)",
       checked(byUrl, "wget2",
               tool({"wget2", "-q", "--no-config", "--no-proxy", "--ca-certificate=" + authority, "-P", folder.string(),
                     "-i", list.string()}))},
  };
}

std::vector<Side> pageSides(const std::vector<std::string>& pages, const std::string& base,
                            const std::string& authority) {
  std::vector<std::string> urls;
  std::size_t totalBytes = 0;
  for (int page = 1; page <= kPages; ++page) urls.push_back(base + listingPagePath(page));
  for (const std::string& page : pages) totalBytes += page.size();
  std::vector<std::string> curl = curlZ(authority);
  curl.insert(curl.end(), urls.begin(), urls.end());
  return {
      {"Pages_Harvest (defaults: 4 connections)",
       [link = urls.front()](double& seconds) {
         const PagesRun run = programHarvest(link, kPages, kSoundsPerListingPage);
         seconds = run.seconds;
         return run.ok;
       }},
      {"Pages_CurlZ (curl -Z --parallel-max 50)",
       [curl, totalBytes](double& seconds) {
         const ProcessRun run = runProcess(curl);
         seconds = run.seconds;
         const bool ok = run.exitCode == 0 && run.output.size() == totalBytes;
         if (!ok)
           std::fprintf(stderr, "curl -Z: exit %d, %zu of %zu bytes\n", run.exitCode, run.output.size(), totalBytes);
         return ok;
       }},
  };
}

// The site's files as nginx serves them: the sounds and the listing pages at their paths.
bool writeSite(const fs::path& site, const std::vector<Sound>& sounds, const std::vector<std::string>& pages) {
  auto write = [&site](const std::string& path, const std::string& bytes) {
    const fs::path file = site / path.substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
  };
  for (const Sound& sound : sounds) {
    if (!write(sound.path, sound.bytes)) return false;
  }
  for (int page = 1; page <= kPages; ++page) {
    if (!write(listingPagePath(page), pages[static_cast<std::size_t>(page - 1)])) return false;
  }
  return true;
}

bool toolsPresent() {
  return runProcess({"sh", "-c", "command -v nginx && command -v curl && command -v aria2c && command -v wget2"})
             .exitCode == 0;
}

int runBenchmark() {
  if (!toolsPresent()) {
    std::printf("http2_bench: nginx, curl, aria2c or wget2 missing (scripts/bench.sh installs them)\n");
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / "sfx-http2-bench";
  fs::remove_all(root);
  for (const char* folder : {"keys", "site", "nginx"}) fs::create_directories(root / folder);
  const std::string keys = (root / "keys").string();
  const std::optional<test::CertificateFiles> authority = test::makeCertificateAuthority(keys, "bench");
  const std::optional<test::CertificateFiles> certificate =
      authority ? test::makeSignedCertificate(keys, "server", *authority) : std::nullopt;
  if (!certificate) {
    std::printf("http2_bench: openssl could not make the certificates\n");
    return 2;
  }
  // The program trusts the benchmark's authority as a company's own
  // (CURL_CA_BUNDLE would come first).
  ::unsetenv("CURL_CA_BUNDLE");
  ::setenv("SSL_CERT_FILE", authority->certificate.c_str(), 1);

  const std::vector<Sound> sounds = makeSounds(kFiles, kFileBytes);
  std::vector<std::string> pages;
  for (int page = 1; page <= kPages; ++page) pages.push_back(listingPageUtf8(page, kListingPageBytes));
  if (!writeSite(root / "site", sounds, pages)) {
    std::printf("http2_bench: the site's files could not be written\n");
    return 2;
  }
  test::NginxServer server((root / "nginx").string(), (root / "site").string(), *certificate, true);
  if (!server.start()) {
    std::printf("http2_bench: nginx did not start\n");
    return 2;
  }
  LatencyProxy proxy(server.port(), kOneWayDelay);
  if (!proxy.start()) {
    std::printf("http2_bench: the proxy could not listen\n");
    return 2;
  }
  const std::string base = "https://127.0.0.1:" + std::to_string(proxy.port());
  const TrafficCount traffic = [&proxy, &server] {
    return Traffic{static_cast<long>(proxy.connectionsAccepted()), static_cast<long>(server.requests().size())};
  };

  printLoad("before");
  std::printf("HTTP/2 over TLS through a proxy adding %lld ms each way, best of %d runs\n",
              static_cast<long long>(kOneWayDelay.count()), kRuns);
  std::printf("%d files of %zu KB\n", kFiles, kFileBytes / 1024);
  std::vector<Side> files = fileSides(sounds, base, authority->certificate, root);
  const bool filesOk = measure(files, kRuns, traffic);
  std::printf("%d listing pages of %zu KB\n", kPages, kListingPageBytes / 1024);
  std::vector<Side> pageJobs = pageSides(pages, base, authority->certificate);
  const bool pagesOk = measure(pageJobs, kRuns, traffic);
  printLoad("after");
  std::size_t http2 = 0;
  const std::vector<test::NginxRequest> requests = server.requests();
  for (const test::NginxRequest& request : requests) http2 += request.protocol == "HTTP/2.0" ? 1 : 0;
  std::printf("nginx served %zu requests, %zu of them over HTTP/2\n", requests.size(), http2);
  proxy.stop();
  server.stop();
  fs::remove_all(root);
  if (!filesOk || !pagesOk) return 2;

  const double vsCurl = files[0].best / files[1].best;
  const double vsAria2 = files[0].best / files[2].best;
  const double vsWget2 = files[0].best / files[3].best;
  const double pagesVsCurl = pageJobs[0].best / pageJobs[1].best;
  std::printf("Ratios\n");
  std::printf("  files, queue / curl -Z:     %.3f (target <= %.2f) %s\n", vsCurl, kMaxVsCurl,
              verdict(vsCurl <= kMaxVsCurl));
  std::printf("  files, queue / aria2c -j 4: %.3f (target <= %.2f) %s\n", vsAria2, kMaxVsAria2AndWget2,
              verdict(vsAria2 <= kMaxVsAria2AndWget2));
  std::printf("  files, queue / wget2:       %.3f (target <= %.2f) %s\n", vsWget2, kMaxVsAria2AndWget2,
              verdict(vsWget2 <= kMaxVsAria2AndWget2));
  std::printf("  pages, harvest / curl -Z:   %.3f (target <= %.2f) %s\n", pagesVsCurl, kMaxVsCurl,
              verdict(pagesVsCurl <= kMaxVsCurl));
  const bool met = vsCurl <= kMaxVsCurl && vsAria2 <= kMaxVsAria2AndWget2 && vsWget2 <= kMaxVsAria2AndWget2 &&
                   pagesVsCurl <= kMaxVsCurl;
  return met ? 0 : 1;
}

}  // namespace
}  // namespace sfx::bench

int main() {
  sfx::bench::withoutEnvironmentProxies();
  return sfx::bench::runBenchmark();
}
