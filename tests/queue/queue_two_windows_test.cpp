// Two copies of the program on one list, one folder and one record, here as
// two windows of one process (on both systems; real processes:
// queue_two_processes_test.cpp): a file one is fetching is not fetched by
// the other, which waits, and takes it over, resuming its part, when the
// first stops.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "tests/queue/queue_window.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kWait = 30s;

class QueueTwoWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::makeTempFolder();
    ASSERT_FALSE(root.empty());
    saveFolder = root + "/save";
    fs::create_directories(saveFolder);
  }
  void TearDown() override {
    files.server.stop();
    fs::remove_all(root);
  }

  // Plays both windows' timers until `done` holds or the wait runs out.
  static bool runUntil(test::QueueWindow& first, test::QueueWindow& second, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      first.tick();
      second.tick();
    }
    return true;
  }

  std::string root, saveFolder;
  test::CountingServer files;
};

TEST_F(QueueTwoWindowsTest, TheSecondWindowWaitsAndTakesOverWhenTheFirstStops) {
  const std::string body = test::bytesOf(1024 * 1024, 3);
  files.serve("/big.mp3", body, 16 * 1024, 10ms);
  files.server.start();
  const std::string recordPath = root + "/record.sqlite";
  test::QueueWindow first(recordPath, saveFolder + "/");
  test::QueueWindow second(recordPath, saveFolder + "/");
  for (test::QueueWindow* window : {&first, &second}) window->addRow("big", files.server.url("/big.mp3"));

  first.controller->onDownloadClick();
  ASSERT_TRUE(runUntil(first, second, [&] { return files.sent()["/big.mp3"] >= 256 * 1024; }));
  second.controller->onDownloadClick();
  EXPECT_EQ(second.ui.cellText(0, kColumnState), programText("等待"));
  EXPECT_EQ(second.ui.rows[0].progress.reason.code, ReasonCode::ClaimedElsewhere);
  ASSERT_TRUE(runUntil(first, second, [&] { return files.sent()["/big.mp3"] >= 512 * 1024; }));
  EXPECT_EQ(second.ui.cellText(0, kColumnState), programText("等待")) << "still the first window's";

  first.controller->onDownloadClick();  // 停止
  ASSERT_TRUE(runUntil(first, second, [&] { return second.ended(); }));
  EXPECT_EQ(first.ui.cellText(0, kColumnState), programText("已停止"));
  EXPECT_EQ(second.ui.cellText(0, kColumnState), programText("完成"));
  EXPECT_EQ(second.ui.messages[0].text, programText("列表文件下载完成！"));
  EXPECT_EQ(test::readFile(saveFolder + "/big.mp3"), body);
  // The second asked for the rest only, from what the first had written:
  // never past what had been sent to the first when the second asked (how
  // much that is depends on when the stop reached the transfer).
  const std::vector<test::CountingServer::Asked> asked = files.asked("/big.mp3");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].range, "");
  ASSERT_EQ(asked[1].range.rfind("bytes=", 0), 0u) << asked[1].range;
  EXPECT_GT(std::stoll(asked[1].range.substr(6)), 0) << asked[1].range;
  EXPECT_LE(std::stoll(asked[1].range.substr(6)), asked[1].sentBefore) << asked[1].range;
  EXPECT_LT(files.sent()["/big.mp3"], static_cast<std::int64_t>(body.size()) + 256 * 1024);
  std::size_t entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(saveFolder)) ++entries;
  EXPECT_EQ(entries, 1u) << "no part file left";
}

}  // namespace
}  // namespace sfx
