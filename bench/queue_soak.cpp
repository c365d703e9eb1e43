// The soak: 5 000 rows served from 127.0.0.1, 2 % of them hostile (a reset
// mid-body, HTTP 500, a body cut short, a server that stalls past the
// receive time-out), fetched through the real queue, engine and record at
// 同时下载 8, then 重试失败. Checks that every good file arrives byte for byte
// once, that every bad row ends 失败 with a Chinese reason, that the peak
// memory stays under 200 MB, that the open files and threads at the end are
// those at the start, and that no tick of the window's timers waited 100 ms
// or more for the thread (the window stays responsive). Run by
// scripts/soak.sh; prints its figures and exits 1 when a check fails.
//
// The servers run in a child process forked before any thread starts, so
// that the figures are the program's alone. The window is the in-memory one
// of the tests, played as the window's event loop plays it
// (bench/queue_event_loop.h).
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/queue_event_loop.h"
#include "engine/curl_engine.h"
#include "platform/encoding.h"
#include "platform/sqlite_store.h"
#include "queue/download_queue.h"
#include "queue/queue_controller.h"
#include "tests/engine/raw_server.h"
#include "tests/support/fake_toolkit.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"
#include "ui/reason_words.h"

namespace sfx::bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRows = 5000;
constexpr int kConcurrency = 8;
// One row in 50 is hostile: 2 %.
constexpr int kHostileEvery = 50;
constexpr std::int64_t kPeakMemoryLimitKb = 200 * 1024;
constexpr auto kTickDelayLimit = 100ms;
// Longer than the engine's receive time-out (ports/task_param.h), so that a
// stalled row fails.
constexpr auto kStall = 25s;
// No batch takes this long unless something hangs.
constexpr auto kBatchLimit = 30min;

enum class Kind { Good, Reset, ServerError, CutShort, Stall };

// 30 resets, 30 500s, 30 bodies cut short and 10 stalls among the 5 000.
Kind kindOf(int i) {
  if (i % kHostileEvery != 7) return Kind::Good;
  const int kind = i / kHostileEvery % 10;
  if (kind < 3) return Kind::Reset;
  if (kind < 6) return Kind::ServerError;
  if (kind < 9) return Kind::CutShort;
  return Kind::Stall;
}

ReasonCode expectedReason(Kind kind) {
  switch (kind) {
    case Kind::Good:
      return ReasonCode::None;
    case Kind::Reset:
      return ReasonCode::ConnectionReset;
    case Kind::ServerError:
      return ReasonCode::HttpStatus;
    case Kind::CutShort:
      return ReasonCode::CutShort;
    case Kind::Stall:
      return ReasonCode::Silent;
  }
  return ReasonCode::None;
}

// 1 to 32 KB of bytes that tell every file apart.
std::string bodyOf(int i) {
  const std::size_t size = 1024 + static_cast<std::size_t>(i) * 7919 % (31 * 1024);
  std::string body(size, '\0');
  std::uint32_t state = 2166136261U ^ static_cast<std::uint32_t>(i);
  for (char& c : body) {
    state = state * 1664525U + 1013904223U;
    c = static_cast<char>(state >> 24);
  }
  return body;
}

// The servers' process: serves until its parent closes `life`, then ends.
[[noreturn]] void serve(int portsOut, int life) {
  std::mutex mutex;
  std::condition_variable wake;
  bool ending = false;
  test::LoopbackServer files;
  // Stalled answers hold their threads: enough for every connection the queue may open.
  files.http().new_task_queue = [] { return new httplib::ThreadPool(64); };
  files.http().Get(R"(/f/(\d+)\.mp3)", [&](const httplib::Request& request, httplib::Response& response) {
    const int i = std::stoi(request.matches[1]);
    const std::string body = bodyOf(i);
    switch (kindOf(i)) {
      case Kind::ServerError:
        response.status = 500;
        response.set_content("busy", "text/plain");
        return;
      case Kind::CutShort:
      case Kind::Stall:
        response.set_content_provider(body.size(), "audio/mpeg",
                                      [&, i, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                        if (offset == 0) return sink.write(body.data(), body.size() / 2);
                                        if (kindOf(i) == Kind::Stall) {
                                          std::unique_lock lock(mutex);
                                          wake.wait_for(lock, kStall, [&] { return ending; });
                                        }
                                        return false;  // the connection ends before the rest
                                      });
        return;
      case Kind::Good:
      case Kind::Reset:
        response.set_content(body, "audio/mpeg");
        return;
    }
  });
  files.start();
  test::RawServer resets(test::resetsAfter(test::okHeadWithLength(20000) + std::string(5000, 'r')));
  const int ports[2] = {files.port(), resets.port()};
  if (::write(portsOut, ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) ::_exit(2);
  char byte = 0;
  while (::read(life, &byte, 1) > 0) {
  }
  {
    const std::lock_guard lock(mutex);
    ending = true;
  }
  wake.notify_all();
  files.stop();
  ::_exit(0);
}

int openFiles() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count - 3;  // ".", ".." and the directory's own descriptor
}

int threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

std::int64_t peakMemoryKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Checks {
  int failed = 0;
  void expect(bool holds, const std::string& what) {
    if (holds) return;
    ++failed;
    std::cout << "FAILED: " << what << "\n";
  }
};

std::string endMessage(int failedRows) {
  return programText("列表文件下载完成！\n其中" + std::to_string(failedRows) + "个失败，可点“重试失败”再下载。");
}

}  // namespace

int runSoak() {
  int portsPipe[2], lifePipe[2];
  if (::pipe(portsPipe) != 0 || ::pipe(lifePipe) != 0) return 1;
  std::fflush(nullptr);
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(portsPipe[0]);
    ::close(lifePipe[1]);
    serve(portsPipe[1], lifePipe[0]);
  }
  ::close(portsPipe[1]);
  ::close(lifePipe[0]);
  int ports[2] = {0, 0};
  if (::read(portsPipe[0], ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) return 1;
  ::close(portsPipe[0]);

  const int filesAtStart = openFiles(), threadsAtStart = threads();
  const fs::path root = test::makeTempFolder("sfx-soak-");
  const fs::path folder = root / "save";
  fs::create_directories(folder);
  Checks checks;
  int hostile = 0;
  double firstSeconds = 0, retrySeconds = 0;
  std::chrono::steady_clock::duration maxDelay{}, longestDispatch{}, longestProgress{}, longestPump{}, downloadClick{},
      retryClick{};
  {
    SqliteStore store((root / "record.sqlite").string(), [&](const StoreFailure& failure) {
      checks.expect(false, "the record failed: " + failure.detail);
    });
    EngineOptions options;
    options.record = &store;
    CurlEngine engine(options);
    test::FakeToolkit ui;
    ui.concurrency = kConcurrency;
    ui.edits[EditBox::CheckPeriod] = "200";
    AppState state;
    state.savePath = utf8ToGb18030(folder.string() + "/").text;
    state.record = &store;
    for (int i = 0; i < kRows; ++i) {
      const int row = ui.appendRow();
      ui.setCell(row, kColumnId, std::to_string(row + 1));
      ui.setCell(row, kColumnTitle, "s" + std::to_string(i));
      const bool reset = kindOf(i) == Kind::Reset;
      ui.setCell(row, kColumnUrl,
                 "http://127.0.0.1:" + std::to_string(ports[reset ? 1 : 0]) + (reset ? "/r/" : "/f/") +
                     std::to_string(i) + ".mp3");
      state.currentRow = row;
      hostile += kindOf(i) == Kind::Good ? 0 : 1;
    }
    initDownloadQueue(state, engine);
    {
      QueueController controller(ui, state);
      QueueEventLoop loop(ui, controller);
      auto start = std::chrono::steady_clock::now();
      controller.onDownloadClick();
      downloadClick = std::chrono::steady_clock::now() - start;
      checks.expect(loop.runUntil([&] { return !ui.messages.empty(); }, kBatchLimit), "the batch ended");
      firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      checks.expect(ui.messages.size() == 1 && ui.messages[0].text == endMessage(hostile), "the first end message");

      start = std::chrono::steady_clock::now();
      controller.onRetryClick();
      retryClick = std::chrono::steady_clock::now() - start;
      checks.expect(loop.runUntil([&] { return ui.messages.size() >= 2; }, kBatchLimit), "the retry ended");
      retrySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      checks.expect(ui.messages.size() == 2 && ui.messages[1].text == endMessage(hostile), "the retry's end message");
      maxDelay = loop.maxTickDelay();
      longestDispatch = loop.longestDispatch();
      longestProgress = loop.longestProgress();
      longestPump = loop.longestPump();
      controller.shutdown();
    }
    releaseDownloadQueue(state);

    for (int i = 0; i < kRows; ++i) {
      const std::string name = "s" + std::to_string(i) + ".mp3";
      const RowProgress& progress = ui.rows[static_cast<std::size_t>(i)].progress;
      const Kind kind = kindOf(i);
      if (kind == Kind::Good) {
        checks.expect(progress.state == RowState::Completed, "row " + name + " 完成");
        checks.expect(test::readFile(folder / name) == bodyOf(i), name + " byte for byte");
        continue;
      }
      checks.expect(progress.state == RowState::Failed, "row " + name + " 失败");
      checks.expect(progress.reason.code == expectedReason(kind),
                    name + " fails for its reason, not " + std::to_string(static_cast<int>(progress.reason.code)));
      const std::string words = reasonWords(progress.reason);
      checks.expect(!words.empty() && static_cast<unsigned char>(words[0]) >= 0x80,
                    name + " tells its reason in Chinese: " + gb18030ToUtf8(words).text);
    }
  }
  int entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    ++entries;
    const std::string name = entry.path().filename().string();
    checks.expect(name.find('(') == std::string::npos && name[0] != '.', "no copy and no part file: " + name);
  }
  checks.expect(entries == kRows - hostile, "one file for each good row, none more");
  const std::int64_t peakKb = peakMemoryKb();
  const int filesAtEnd = openFiles(), threadsAtEnd = threads();
  checks.expect(peakKb < kPeakMemoryLimitKb, "peak memory under 200 MB");
  checks.expect(filesAtEnd == filesAtStart, "the open files at the end are those at the start");
  checks.expect(threadsAtEnd == threadsAtStart, "the threads at the end are those at the start");
  checks.expect(maxDelay < kTickDelayLimit, "no timer tick waited 100 ms or more");

  ::close(lifePipe[1]);
  int status = 0;
  ::waitpid(server, &status, 0);
  fs::remove_all(root);

  const auto ms = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  std::printf(
      "soak: %d rows (%d hostile), 同时下载 %d: first batch %.1f s, 重试失败 %.1f s\n"
      "  peak memory %.1f MB (limit 200 MB); open files %d -> %d; threads %d -> %d; longest timer delay %.1f ms "
      "(limit 100 ms)\n"
      "  longest dispatch tick %.1f ms, progress tick %.1f ms, round of the engine's reports %.1f ms; the click on "
      "下载 %.1f ms, on 重试失败 %.1f ms\n"
      "  %s\n",
      kRows, hostile, kConcurrency, firstSeconds, retrySeconds, static_cast<double>(peakKb) / 1024.0, filesAtStart,
      filesAtEnd, threadsAtStart, threadsAtEnd, ms(maxDelay), ms(longestDispatch), ms(longestProgress), ms(longestPump),
      ms(downloadClick), ms(retryClick),
      checks.failed == 0 ? "every check held" : (std::to_string(checks.failed) + " check(s) failed").c_str());
  return checks.failed == 0 ? 0 : 1;
}

}  // namespace sfx::bench

int main() { return sfx::bench::runSoak(); }
