// The record as other processes see it: a data folder this user may not
// write, a disk that fills up, a second instance writing at the same time,
// a kill at any moment. Linux only: each needs a forked child (and a
// file-size limit, another user), which Windows does not have; on Windows
// two stores of one process stand for the second instance
// (sqlite_store_test.cpp).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite_store.h"
#include "tests/platform/store_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Failures;
using test::kFolder;
using test::kUrl;
using test::SqliteStoreTest;

constexpr auto kChildWait = 60s;

// Permissions bind only a user who is not root: the check runs as nobody
// in a child process when the test runs as root.
TEST_F(SqliteStoreTest, AReadOnlyDataFolderIsReportedOnce) {
  fs::create_directories(fs::path(path).parent_path());
  fs::permissions(root, fs::perms::all);  // nobody must reach the folder to find it read-only
  fs::permissions(fs::path(path).parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
  const pid_t child = test::startChild([&] {
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      ASSERT_EQ(::setgid(nobody->pw_gid), 0);
      ASSERT_EQ(::setuid(nobody->pw_uid), 0);
    }
    Failures failures;
    SqliteStore store(path, failures.handler());
    store.noteSaved(kUrl, kFolder, {"a.mp3", 1});
    EXPECT_EQ(store.savedFile(kUrl, kFolder), std::nullopt);
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_EQ(failures.seen[0].error, StoreError::Open);
  });
  EXPECT_TRUE(test::childPassed(child, kChildWait)) << "the child's failures are above";
}

TEST_F(SqliteStoreTest, AFullDiskMidRunIsReportedOnceAndTheFileStaysWhole) {
  { SqliteStore store(path, {}); }  // made at its first size
  const auto check = [&] {
    Failures failures;
    SqliteStore store(path, failures.handler());
    ASSERT_TRUE(failures.seen.empty());
    const std::string big(4096, 'b');
    for (int i = 0; i < 200 && failures.seen.empty(); ++i) store.noteSaved("u" + std::to_string(i), big, {big, i});
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_EQ(failures.seen[0].error, StoreError::Write);
    store.noteSaved("after", kFolder, {"a.mp3", 1});
    EXPECT_EQ(failures.seen.size(), 1u);
  };
  ASSERT_TRUE(test::passesWithFileSizeLimit(static_cast<rlim_t>(fs::file_size(path)) + 64 * 1024, check, kChildWait));
  Failures failures;
  SqliteStore store(path, failures.handler());
  EXPECT_TRUE(failures.seen.empty()) << failures.seen.front().detail;
  EXPECT_TRUE(store.savedFile("u0", std::string(4096, 'b')).has_value());
}

TEST_F(SqliteStoreTest, TwoInstancesWritingAtOnceKeepEverything) {
  constexpr int kEach = 200;
  { SqliteStore store(path, {}); }  // both find the tables made
  const pid_t a = test::startChild([&] { test::writeAsInstance(path, 'a', kEach); });
  const pid_t b = test::startChild([&] { test::writeAsInstance(path, 'b', kEach); });
  EXPECT_TRUE(test::childPassed(a, kChildWait));
  EXPECT_TRUE(test::childPassed(b, kChildWait));
  test::expectBothInstancesKept(path, kEach);
}

// Whenever the program is killed, what it had kept is still there, whole.
TEST_F(SqliteStoreTest, AKillAtAnyMomentLeavesEveryKeptChangeAndAWholeFile) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const int start = round * 100000;
    int started[2] = {-1, -1};  // the child says when its first change is kept
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = test::startChild([&] {
      ::close(started[0]);
      SqliteStore store(path, {});
      for (int i = start;; ++i) {
        store.noteSaved(std::to_string(i), kFolder, {"f", i});
        store.keepRows({{std::to_string(i), "t", "u", {}, ""}, {"x", "y", "z", {}, ""}});
        if (i == start) {
          const char kept = 1;
          ASSERT_EQ(::write(started[1], &kept, 1), 1);
        }
      }
    });
    ::close(started[1]);
    char kept = 0;
    ASSERT_EQ(::read(started[0], &kept, 1), 1) << "the child kept nothing";
    ::close(started[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 200)(random)));
    test::killChild(child);

    Failures failures;
    SqliteStore store(path, failures.handler());
    ASSERT_TRUE(failures.seen.empty()) << failures.seen.front().detail;
    int count = 0;
    while (store.savedFile(std::to_string(start + count), kFolder).has_value()) ++count;
    EXPECT_GT(count, 0);
    EXPECT_FALSE(store.savedFile(std::to_string(start + count + 1), kFolder).has_value()) << "no gap";
    EXPECT_EQ(store.rows().size(), 2u) << "a list is kept whole";
  }
}

}  // namespace
}  // namespace sfx
