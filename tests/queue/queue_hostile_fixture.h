// What the queue's tests against misbehaving servers share: the real engine
// with the time-outs cut short, and a save folder inside the test's folder
// with good rows around the bad one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "ports/download.h"
#include "tests/queue/queue_transfer_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"

namespace sfx::test {

// The time-outs every transfer gets here instead of the controller's 20 s.
inline constexpr std::int32_t kShortTimeoutMs = 300;
// A loaded machine, a sanitizer build or Wine is slow; a hang is far slower.
inline constexpr std::chrono::seconds kMargin{5};
// 15 bytes per shortened time-out, far under 1 KiB.
inline constexpr std::chrono::milliseconds kDripInterval{20};
inline constexpr std::size_t kMegabyte = 1000 * 1000;

// The real engine with the time-outs the controller sets for every transfer
// cut short, so that a dead server fails its row in a fraction of a second.
class ShortenedTimeouts final : public Download {
 public:
  explicit ShortenedTimeouts(std::unique_ptr<Download> download) : download_(std::move(download)) {}
  AddTaskResult addTask(const TaskParam& param) override {
    TaskParam shortened = param;
    shortened.connectTimeout = shortened.sendTimeout = shortened.receiveTimeout = kShortTimeoutMs;
    return download_->addTask(shortened);
  }
  std::int64_t takeSpeed() override { return download_->takeSpeed(); }
  std::int64_t doneLength() override { return download_->doneLength(); }
  std::string localFilePath() override { return download_->localFilePath(); }
  void stopTask() override { download_->stopTask(); }

 private:
  std::unique_ptr<Download> download_;
};

class ShortenedTimeoutsEngine final : public DownloadEngine {
 public:
  std::unique_ptr<Download> makeDownload() override {
    return std::make_unique<ShortenedTimeouts>(engine_.makeDownload());
  }
  void setHostConnectionLimit(int connections) override { engine_.setHostConnectionLimit(connections); }

  // Transient failures are tried again at once, so that each row's time
  // stays that of its time-outs; the retries themselves have tests of their own.
  static EngineOptions quickRetries() {
    EngineOptions options;
    options.retrySecond = std::chrono::milliseconds(1);
    return options;
  }

 private:
  CurlEngine engine_{quickRetries()};
};

// The save folder is a folder of its own inside the test's folder, so that a
// file written beside it shows.
class QueueHostileTest : public QueueTransferTest {
 protected:
  void SetUp() override {
    QueueTransferTest::SetUp();
    saveFolder = folder + "/save";
    state.savePath = saveFolder + "/";
  }

  // Good rows before and after `url`, served by a server of their own.
  void listAround(const std::string& url) {
    ui.deleteAllRows();
    addRow("before", neighbours->url("/before.mp3"));
    addRow(P("坏文件"), url);
    addRow("after", neighbours->url("/after.mp3"));
  }

  Files filesInSaveFolder() {
    Files found;
    for (const auto& entry : std::filesystem::directory_iterator(saveFolder))
      found[entry.path().filename().string()] = fingerprint(readFile(entry.path()));
    return found;
  }

  void expectOnlyTheSaveFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"save"}) << "nothing is written outside the save folder";
  }

  void serveNeighbours() {
    neighbours = &httpServer();
    serve(*neighbours, "/before.mp3", before);
    serve(*neighbours, "/after.mp3", after);
    neighbours->start();
  }

  const std::string before = bytesOf(3000, 21);
  const std::string after = bytesOf(4000, 22);
  std::string saveFolder;
  LoopbackServer* neighbours = nullptr;
};

}  // namespace sfx::test
