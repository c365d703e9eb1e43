// The harvest of one listing page of very many matches, served from
// 127.0.0.1: through the core with the in-memory toolkit, and through the
// real windows (MainWindow and QtToolkit on the offscreen platform), each in
// a child process of its own so that its peak resident memory is its own.
// A page of 100 000 matches against one of 10 000 shows whether the cost of a
// row grows with the list.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a
// measurement could not be made or a harvest did not give every row.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/harvest_pages.h"
#include "bench/harvest_process.h"
#include "engine/curl_page_source.h"
#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "ports/app_state.h"
#include "tests/support/fake_toolkit.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/recording_dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_toolkit.h"

namespace sfx::bench {
namespace {

// The list the harvest must cope with, and a tenth of it for the growth.
constexpr int kLongList = 100000;
constexpr int kShortList = 10000;
// Runs of each case; the best time and the highest memory are kept, as the
// machine is shared and noisy.
constexpr int kRuns = 3;
// Targets: the time of a row does not grow with the list (ten times the rows
// in at most 15 times the time, room for cache effects); and the harvest of
// 100 000 rows stays under 300 MB, which leaves most of a 4 GB machine to
// the rest of the desktop: the page of about 17 MB is held a few times over
// (as received, as program text, as the engine's UTF-8) and each row takes a
// few hundred bytes.
constexpr double kMaxGrowth = 15.0;
constexpr double kMaxResidentMb = 300.0;

constexpr std::string_view kChildFlag = "--list-child";
constexpr std::string_view kInMemory = "memory";
constexpr std::string_view kQtWindows = "qt";

const char* verdict(bool met) { return met ? "PASS" : "FAIL"; }

std::string pagePath(int sounds) { return "/list/" + std::to_string(sounds) + "_0_0_1.html"; }

// --- the child: one harvest of page 1 of `link`, then the list cleared ---

// `runEventsUntil` runs the toolkit's events until its argument holds.
int harvestAndReport(Toolkit& ui, const std::string& link, const std::function<std::size_t()>& messageCount,
                     const std::function<void(const std::function<bool()>&)>& runEventsUntil) {
  AppState state;
  ui.setEditText(EditBox::Link, link);
  ui.setEditText(EditBox::PageVariable, "0_0_1");
  ui.setEditText(EditBox::StartPage, "1");
  ui.setEditText(EditBox::EndPage, "1");
  ui.setEditText(EditBox::PagePattern, programText(kDefaultPagePatternUtf8));
  CurlPageSource source;
  HarvestContext context{ui, state, source};

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  onParseClick(context);
  runEventsUntil([&context] { return !harvestRunning(context); });
  const auto harvested = Clock::now();
  const int rows = ui.rowCount();
  ui.deleteAllRows();
  ui.processPendingEvents();
  const auto cleared = Clock::now();

  // One message ("解析完成！") is expected; any other is a page that failed.
  std::printf("%d %.6f %.6f %ld %zu\n", rows, std::chrono::duration<double>(harvested - start).count(),
              std::chrono::duration<double>(cleared - harvested).count(), peakResidentKb(), messageCount());
  return 0;
}

int runInMemoryChild(const std::string& link) {
  test::FakeToolkit ui;
  return harvestAndReport(
      ui, link, [&ui] { return ui.messages.size(); },
      [&ui](const std::function<bool()>& done) { ui.pumpUntil(done, std::chrono::minutes(5)); });
}

int runQtChild(const std::string& link) {
  // No display in a benchmark run: the offscreen platform draws into memory.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "list_bench";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  MainWindow window;
  window.show();
  test::RecordingDialogs dialogs;
  QtToolkit ui(window, dialogs);
  return harvestAndReport(
      ui, link, [&dialogs] { return dialogs.messages.size(); },
      [](const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      });
}

// --- the parent: server, children, figures ---

struct ListRun {
  bool ok = false;
  int rows = 0;
  double harvestSeconds = std::numeric_limits<double>::max();
  double clearSeconds = std::numeric_limits<double>::max();
  double residentMb = 0.0;
  std::size_t messages = 0;
};

ListRun bestOfRuns(const std::string& selfPath, std::string_view toolkit, const std::string& link) {
  ListRun best{true};
  for (int run = 0; run < kRuns; ++run) {
    const ProcessRun child = runProcess({selfPath, std::string(kChildFlag), std::string(toolkit), link});
    ListRun once;
    long maxRssKb = 0;
    std::istringstream figures(child.output);
    if (child.exitCode != 0 ||
        !(figures >> once.rows >> once.harvestSeconds >> once.clearSeconds >> maxRssKb >> once.messages) ||
        maxRssKb < 0) {
      best.ok = false;
      continue;
    }
    best.rows = once.rows;
    best.messages = once.messages;
    best.harvestSeconds = std::min(best.harvestSeconds, once.harvestSeconds);
    best.clearSeconds = std::min(best.clearSeconds, once.clearSeconds);
    best.residentMb = std::max(best.residentMb, maxRssKb / 1024.0);
  }
  return best;
}

// Prints the figures of one case; false when it could not be measured or
// did not give one row per match.
bool report(std::string_view toolkit, int sounds, const ListRun& run) {
  const std::string name = "LongListing_" + std::to_string(sounds) + "_" + std::string(toolkit);
  if (!run.ok) {
    std::printf("  %s: a run failed\n", name.c_str());
    return false;
  }
  std::printf("  %s: harvest %.3f s (%.0f rows/s), clear %.3f s, %d rows, %zu message(s), peak %.1f MB\n", name.c_str(),
              run.harvestSeconds, run.rows / run.harvestSeconds, run.clearSeconds, run.rows, run.messages,
              run.residentMb);
  if (run.rows != sounds || run.messages != 1) {
    std::printf("  MISMATCH: %d rows and one message expected\n", sounds);
    return false;
  }
  return true;
}

int runBenchmark(const std::string& selfPath) {
  const std::string longPage = compactListingPageUtf8(kLongList);
  const std::string shortPage = compactListingPageUtf8(kShortList);
  test::LoopbackServer server;
  server.http().Get(pagePath(kLongList), [&longPage](const httplib::Request&, httplib::Response& response) {
    response.set_content(longPage, "text/html; charset=utf-8");
  });
  server.http().Get(pagePath(kShortList), [&shortPage](const httplib::Request&, httplib::Response& response) {
    response.set_content(shortPage, "text/html; charset=utf-8");
  });
  server.start();

  std::printf("Harvest of one listing page of %d matches (%.1f MB) and of %d, from 127.0.0.1, best of %d runs\n",
              kLongList, longPage.size() / (1024.0 * 1024.0), kShortList, kRuns);
  int status = 0;
  for (const std::string_view toolkit : {kInMemory, kQtWindows}) {
    const ListRun shortRun = bestOfRuns(selfPath, toolkit, server.url(pagePath(kShortList)));
    const ListRun longRun = bestOfRuns(selfPath, toolkit, server.url(pagePath(kLongList)));
    const bool measured = report(toolkit, kShortList, shortRun) && report(toolkit, kLongList, longRun);
    if (!measured) {
      status = 2;
      continue;
    }
    const double growth = longRun.harvestSeconds / shortRun.harvestSeconds;
    std::printf("  %s: time %d rows / %d rows: %.1f (target <= %.0f) %s\n", std::string(toolkit).c_str(), kLongList,
                kShortList, growth, kMaxGrowth, verdict(growth <= kMaxGrowth));
    std::printf("  %s: peak resident memory with %d rows: %.1f MB (target < %.0f MB) %s\n",
                std::string(toolkit).c_str(), kLongList, longRun.residentMb, kMaxResidentMb,
                verdict(longRun.residentMb < kMaxResidentMb));
    if (status == 0 && (growth > kMaxGrowth || longRun.residentMb >= kMaxResidentMb)) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace sfx::bench

int main(int argc, char** argv) {
  using namespace sfx::bench;
  if (argc == 4 && argv[1] == kChildFlag) {
    if (argv[2] == kInMemory) return runInMemoryChild(argv[3]);
    if (argv[2] == kQtWindows) return runQtChild(argv[3]);
    return 2;
  }
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return runBenchmark(error ? std::string(argv[0]) : self.string());
}
