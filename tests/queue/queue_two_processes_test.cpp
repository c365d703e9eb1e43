// Two copies of the program, each a process of its own, on one list, one
// save folder and one record: every file is fetched once, by one of them,
// and the other ends its row 已下载. Linux only: the copies are forked
// children, and Windows has no fork (two windows of one process stand for
// them there: queue_two_windows_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "tests/queue/queue_window.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRows = 20;
constexpr std::size_t kFileSize = 64 * 1024;
constexpr auto kChildWait = 60s;

// One copy of the program: the list, 下载, and every row ends 完成 or 已下载.
void runCopy(const std::string& recordPath, const std::string& saveFolder, const std::vector<std::string>& urls) {
  test::QueueWindow window(recordPath, saveFolder + "/");
  for (int i = 0; i < kRows; ++i) window.addRow("t" + std::to_string(i), urls[static_cast<std::size_t>(i)]);
  window.controller->onDownloadClick();
  const auto deadline = std::chrono::steady_clock::now() + kChildWait - 10s;
  while (!window.ended() && std::chrono::steady_clock::now() < deadline) window.tick();
  ASSERT_TRUE(window.ended()) << "the batch did not end";
  EXPECT_EQ(window.ui.messages[0].text, programText("列表文件下载完成！"));
  for (int row = 0; row < kRows; ++row) {
    const std::string state = window.ui.cellText(row, kColumnState);
    const auto& shown = window.ui.rows[static_cast<std::size_t>(row)];
    EXPECT_TRUE(state == programText("完成") || state == programText("已下载"))
        << row << ": " << gb18030ToUtf8(state).text << ", reason " << static_cast<int>(shown.progress.reason.code)
        << " " << shown.progress.reason.detail;
    EXPECT_FALSE(shown.filePath.empty()) << row;
  }
}

TEST(QueueTwoProcessesTest, TwoCopiesOnOneListAndFolderFetchEveryFileOnce) {
  const std::string root = test::makeTempFolder();
  ASSERT_FALSE(root.empty());
  const std::string saveFolder = root + "/save";
  fs::create_directories(saveFolder);
  const std::string recordPath = root + "/record.sqlite";

  test::CountingServer files;
  std::map<std::string, std::string> bodies;
  for (int i = 0; i < kRows; ++i) {
    const std::string path = "/" + std::to_string(i) + ".mp3";
    bodies[path] = test::bytesOf(kFileSize, static_cast<unsigned>(i + 1));
    files.serve(path, bodies[path], 8 * 1024, 5ms);
  }
  files.server.bind();
  std::vector<std::string> urls;
  for (int i = 0; i < kRows; ++i) urls.push_back(files.server.url("/" + std::to_string(i) + ".mp3"));
  { SqliteStore made(recordPath, {}); }  // its tables made once, before the two race to open it

  // Forked before any thread starts; both connect to the bound socket, and are served from here on.
  const pid_t first = test::startChild([&] { runCopy(recordPath, saveFolder, urls); });
  const pid_t second = test::startChild([&] { runCopy(recordPath, saveFolder, urls); });
  files.server.start();
  EXPECT_TRUE(test::childPassed(first, kChildWait)) << "the first copy's failures are above";
  EXPECT_TRUE(test::childPassed(second, kChildWait)) << "the second copy's failures are above";
  files.server.stop();

  // Each file once, whole, under its own name; no numbered copy, no part file.
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(saveFolder)) {
    const std::string name = entry.path().filename().string();
    found.insert(name);
    const int i = std::stoi(name.substr(1));
    EXPECT_EQ(test::readFile(entry.path()), bodies["/" + std::to_string(i) + ".mp3"]) << name;
  }
  std::set<std::string> expected;
  for (int i = 0; i < kRows; ++i) expected.insert("t" + std::to_string(i) + ".mp3");
  EXPECT_EQ(found, expected);
  // Each file's bytes were sent once.
  for (const auto& [path, bytes] : files.sent()) EXPECT_EQ(bytes, static_cast<std::int64_t>(kFileSize)) << path;
  fs::remove_all(root);
}

}  // namespace
}  // namespace sfx
