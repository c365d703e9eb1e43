// One window of the program as the queue's tests with two windows need it:
// its record (the file both share), its engine, its in-memory window and its
// queue, driven by the test's thread. Two of these in one process stand for
// two copies of the program; queue_two_processes_test.cpp runs real ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/curl_engine.h"
#include "platform/sqlite_store.h"
#include "queue/download_queue.h"
#include "queue/queue_controller.h"
#include "tests/support/fake_toolkit.h"
#include "tests/support/loopback_server.h"

namespace sfx::test {

class QueueWindow {
 public:
  QueueWindow(const std::string& recordPath, const std::string& savePath)
      : store_(recordPath, [](const StoreFailure& failure) { ADD_FAILURE() << failure.detail; }) {
    EngineOptions options;
    options.record = &store_;
    engine_ = std::make_unique<CurlEngine>(options);
    state.savePath = savePath;
    state.record = &store_;
    ui.edits[EditBox::CheckPeriod] = "50";
    initDownloadQueue(state, *engine_);
    controller = std::make_unique<QueueController>(ui, state);
  }
  ~QueueWindow() {
    controller->shutdown();
    releaseDownloadQueue(state);
    controller.reset();
  }
  QueueWindow(const QueueWindow&) = delete;
  QueueWindow& operator=(const QueueWindow&) = delete;

  void addRow(const std::string& title, const std::string& url) {
    const int row = ui.appendRow();
    ui.setCell(row, kColumnId, std::to_string(row + 1));
    ui.setCell(row, kColumnTitle, title);
    ui.setCell(row, kColumnUrl, url);
    state.currentRow = row;
  }

  // One round of both timers, as the window plays them.
  void tick() {
    const auto now = std::chrono::steady_clock::now();
    if (ui.timerPeriods[TimerId::Dispatch] > 0) controller->onDispatchTick();
    if (ui.timerPeriods[TimerId::Progress] > 0 && now - lastProgress_ >= std::chrono::seconds(1)) {
      lastProgress_ = now;
      controller->onProgressTick();
    }
    ui.pumpUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  [[nodiscard]] bool ended() const { return !ui.messages.empty(); }

  FakeToolkit ui;
  AppState state;
  std::unique_ptr<QueueController> controller;

 private:
  SqliteStore store_;
  std::unique_ptr<CurlEngine> engine_;
  std::chrono::steady_clock::time_point lastProgress_;
};

// Serves files slowly enough for two windows' transfers to overlap, and
// counts the bytes of each it sends (as they are handed to the socket, so
// a request never sees a count short of what an earlier one delivered).
class CountingServer {
 public:
  // `body` at `path`, in pieces of `piece` bytes, each after `pause`; with
  // an ETag, so that a part of it may be resumed.
  void serve(const std::string& path, const std::string& body, std::size_t piece, std::chrono::milliseconds pause) {
    sent_[path] = 0;
    server.http().Get(
        path, [this, path, body, piece, pause](const httplib::Request& request, httplib::Response& response) {
          {
            const std::lock_guard lock(mutex_);
            asked_[path].push_back({request.get_header_value("Range"), sent_[path]});
          }
          response.set_header("ETag", "\"1\"");
          response.set_content_provider(
              body.size(), "audio/mpeg",
              [this, path, body, piece, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::this_thread::sleep_for(pause);
                const std::size_t size = std::min(length, piece);
                {
                  const std::lock_guard lock(mutex_);
                  sent_[path] += static_cast<std::int64_t>(size);
                }
                return sink.write(body.data() + offset, size);
              });
        });
  }
  [[nodiscard]] std::map<std::string, std::int64_t> sent() {
    const std::lock_guard lock(mutex_);
    return sent_;
  }

  // A request's Range header (empty when none), and the bytes of the path
  // sent before it arrived.
  struct Asked {
    std::string range;
    std::int64_t sentBefore = 0;
  };
  // Each request of `path`, in order.
  [[nodiscard]] std::vector<Asked> asked(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return asked_[path];
  }

  LoopbackServer server;

 private:
  std::mutex mutex_;
  std::map<std::string, std::int64_t> sent_;
  std::map<std::string, std::vector<Asked>> asked_;
};

}  // namespace sfx::test
