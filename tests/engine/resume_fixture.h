// What the resume tests share: an engine recording in a store of the test's
// own, a save folder, and a server that holds its first answer back halfway.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "platform/encoding.h"
#include "platform/file_system.h"
#include "platform/part_file.h"
#include "platform/sqlite_store.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/support/test_files.h"

namespace sfx::test {

inline constexpr std::size_t kSize = 100000;
inline constexpr std::size_t kHeld = 40000;  // sent before the server holds the rest back

inline std::string content(char seed) {
  std::string data(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>(seed + (i * 7) % 251);
  return data;
}

// What the save folder holds, hidden part files included.
inline std::vector<std::string> partsIn(const std::string& folder) {
  std::vector<std::string> parts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (isPartFileName(entry.path().filename().string())) parts.push_back(entry.path().filename().string());
  }
  return parts;
}

class ResumeTest : public ::testing::Test {
 protected:
  ResumeTest() { std::filesystem::create_directories(save); }
  ~ResumeTest() override {
    downloads.clear();
    engines.clear();
  }

  // An engine recording in `store` (or nothing), with retries a few ms apart.
  CurlEngine& newEngine(bool recorded = true) {
    EngineOptions options;
    options.record = recorded ? &store : nullptr;
    options.retrySecond = kRetrySecond;
    return *engines.emplace_back(std::make_unique<CurlEngine>(options));
  }
  Recorder& start(CurlEngine& engine, const std::string& url, const std::string& name = "a.mp3") {
    Download& download = *downloads.emplace_back(engine.makeDownload());
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    TaskParam param = recorder.param(url, programText(save + "/" + name));
    param.folderKey = key;
    EXPECT_EQ(download.addTask(param), AddTaskResult::Accepted);
    return recorder;
  }
  Recorder& run(CurlEngine& engine, const std::string& url) {
    Recorder& recorder = start(engine, url);
    EXPECT_TRUE(recorder.waitEnded());
    return recorder;
  }
  std::optional<PartialFile> partial(const std::string& url) { return store.partialFile(programText(url), key); }
  std::string saved(const std::string& name = "a.mp3") { return test::readFile(save + "/" + name); }

  static constexpr std::chrono::milliseconds kRetrySecond{20};
  TempDir dir;
  const std::string save = dir.file("save");
  const std::string key = folderKey(programText(save));
  SqliteStore store{dir.file("record.sqlite"),
                    [](const StoreFailure& failure) { ADD_FAILURE() << "record: " << failure.detail; }};
  std::vector<std::unique_ptr<Recorder>> recorders;  // outlive the downloads, which call them
  std::vector<std::unique_ptr<Download>> downloads;
  std::vector<std::unique_ptr<CurlEngine>> engines;
};

// A server of `first` (ETag "v1") whose first answer stops after kHeld bytes
// until `release` is set; later answers as `later` says.
struct HeldServer {
  explicit HeldServer(std::function<HttpReply(const HttpRequest&)> later)
      : server([this, later](const HttpRequest& request) {
          if (answered++ > 0) return later(request);
          HttpReply reply = serveRange(request, content('a'), "\"v1\"");
          reply.sendFirst = kHeld;
          reply.hold = [this] { released.get_future().wait_for(kWait); };
          return reply;
        }) {}
  ~HeldServer() { release(); }
  void release() {
    if (!releasedOnce.exchange(true)) released.set_value();
  }

  std::atomic<int> answered{0};
  std::promise<void> released;
  std::atomic<bool> releasedOnce{false};
  KeepAliveServer server;
};

}  // namespace sfx::test
