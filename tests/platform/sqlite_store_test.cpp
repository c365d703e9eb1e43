// The record kept between runs: what it keeps, and what it does with a
// damaged file, a folder it may not write, a full disk, a second instance
// and a kill at any moment.
#include "platform/sqlite_store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kChildWait = 60s;

// Program texts are kept byte for byte: Chinese in GB18030, bytes that are
// no character, a zero byte.
const std::string kUrl = std::string("http://h/\xD3\xEA.mp3?x=\x80\xFF") + std::string(1, '\0') + "end";
const std::string kFolder = "/home/u/\xD2\xF4\xD0\xA7/";

struct Failures {
  std::vector<StoreFailure> seen;
  SqliteStore::FailureHandler handler() {
    return [this](const StoreFailure& failure) { seen.push_back(failure); };
  }
};

class SqliteStoreTest : public ::testing::Test {
 protected:
  SqliteStoreTest() {
    std::string pattern = (fs::temp_directory_path() / "store-test-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    path = root + "/data/sfx-harvester/record.sqlite";
  }
  ~SqliteStoreTest() override {
    std::error_code ec;
    fs::permissions(root + "/data", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }

  std::string root;
  std::string path;
};

TEST_F(SqliteStoreTest, KeepsWhatItIsGivenAcrossRuns) {
  const std::vector<SessionRow> rows = {
      {"1", "\xD3\xEA\xC9\xF9", kUrl, "100%", "-", "\xCD\xEA\xB3\xC9", ""},
      {"2", "b", "http://h/b.mp3", "", "", "", "receive time-out"},
      {"3", "", "", "", "", "", ""},
  };
  {
    Failures failures;
    SqliteStore store(path, failures.handler());
    store.noteSaved(kUrl, kFolder, {"\xD3\xEA.mp3", 1234});
    store.notePartial(kUrl, "/other/", {".sfx-abc123.part", "b.mp3", 500, 1000, "\"etag\"", "Tue, 01 Dec 2026"});
    store.notePartial("http://h/c.mp3", "/other/", {".sfx-def456.part", "c.mp3", 7, -1, "", ""});
    store.keepFields({{"link", "http://h/list_0_0_1.html"}, {"savePath", kFolder}});
    store.keepRows(rows);
    store.keepRow(1, {"2", "b", "http://h/b.mp3", "100%", "-", "done", ""});
    store.keepRow(7, {"8", "not", "a row", "", "", "", ""});  // no such row: nothing happens
    EXPECT_TRUE(failures.seen.empty());
  }
  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(store.failure(), std::nullopt);
  const std::optional<SavedFile> saved = store.savedFile(kUrl, kFolder);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->fileName, "\xD3\xEA.mp3");
  EXPECT_EQ(saved->size, 1234);
  EXPECT_EQ(store.savedFile(kUrl, "/home/u/"), std::nullopt) << "another folder";
  EXPECT_EQ(store.savedFile(kUrl.substr(0, 10), kFolder), std::nullopt) << "another link";

  const std::optional<PartialFile> partial = store.partialFile(kUrl, "/other/");
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->partName, ".sfx-abc123.part");
  EXPECT_EQ(partial->targetName, "b.mp3");
  EXPECT_EQ(partial->bytes, 500);
  EXPECT_EQ(partial->total, 1000);
  EXPECT_EQ(partial->etag, "\"etag\"");
  EXPECT_EQ(partial->lastModified, "Tue, 01 Dec 2026");
  EXPECT_EQ(store.partNames("/other/"), (std::vector<std::string>{".sfx-abc123.part", ".sfx-def456.part"}));
  store.forgetPartial(kUrl, "/other/");
  EXPECT_EQ(store.partialFile(kUrl, "/other/"), std::nullopt);
  EXPECT_EQ(store.partNames("/other/"), std::vector<std::string>{".sfx-def456.part"});

  EXPECT_EQ(store.fields(), (std::vector<std::pair<std::string, std::string>>{{"link", "http://h/list_0_0_1.html"},
                                                                              {"savePath", kFolder}}));
  const std::vector<SessionRow> kept = store.rows();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].title, rows[0].title);
  EXPECT_EQ(kept[0].url, kUrl);
  EXPECT_EQ(kept[1].state, "done");
  EXPECT_EQ(kept[1].toolTip, "");
  EXPECT_EQ(kept[2].id, "3");
  store.keepRowsFrom(1, {{"9", "appended", "", "", "", "", ""}});
  ASSERT_EQ(store.rows().size(), 2u);
  EXPECT_EQ(store.rows()[0].id, "1");
  EXPECT_EQ(store.rows()[1].title, "appended");
  store.keepRows({});
  EXPECT_TRUE(store.rows().empty());
  EXPECT_TRUE(failures.seen.empty());
}

// The program goes on without the record: one report, then nothing kept
// and nothing found, and the user's damaged file left as it was.
TEST_F(SqliteStoreTest, ADamagedFileIsReportedOnceAndLeftAlone) {
  fs::create_directories(fs::path(path).parent_path());
  const std::string garbage(10000, 'x');
  std::ofstream(path, std::ios::binary) << garbage;

  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_EQ(failures.seen[0].error, StoreError::Corrupt);
  EXPECT_EQ(failures.seen[0].path, path);
  EXPECT_FALSE(failures.seen[0].detail.empty());
  store.noteSaved(kUrl, kFolder, {"a.mp3", 1});
  EXPECT_EQ(store.savedFile(kUrl, kFolder), std::nullopt);
  store.keepRows({{"1", "t", "u", "", "", "", ""}});
  EXPECT_TRUE(store.rows().empty());
  EXPECT_EQ(failures.seen.size(), 1u);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(SqliteStoreTest, AFolderThatCannotBeMadeIsReportedOnce) {
  fs::create_directories(root + "/data");
  std::ofstream(root + "/data/sfx-harvester") << "a file where the folder should be";
  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_EQ(failures.seen[0].error, StoreError::Open);
  store.noteSaved(kUrl, kFolder, {"a.mp3", 1});
  EXPECT_EQ(store.savedFile(kUrl, kFolder), std::nullopt);
  EXPECT_EQ(failures.seen.size(), 1u);
}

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
  const auto writer = [&](char who) {
    return [&, who] {
      Failures failures;
      SqliteStore store(path, failures.handler());
      for (int i = 0; i < kEach; ++i) {
        store.noteSaved(std::string(1, who) + std::to_string(i), kFolder, {"f", i});
        store.keepRows({{std::string(1, who), "t", std::to_string(i), "", "", "", ""}});
      }
      EXPECT_TRUE(failures.seen.empty());
    };
  };
  { SqliteStore store(path, {}); }  // both find the tables made
  const pid_t a = test::startChild(writer('a'));
  const pid_t b = test::startChild(writer('b'));
  EXPECT_TRUE(test::childPassed(a, kChildWait));
  EXPECT_TRUE(test::childPassed(b, kChildWait));

  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_TRUE(failures.seen.empty());
  for (const char who : {'a', 'b'}) {
    for (int i = 0; i < kEach; ++i) {
      const std::optional<SavedFile> saved = store.savedFile(std::string(1, who) + std::to_string(i), kFolder);
      ASSERT_TRUE(saved.has_value()) << who << i;
      EXPECT_EQ(saved->size, i);
    }
  }
  const std::vector<SessionRow> rows = store.rows();
  ASSERT_EQ(rows.size(), 1u) << "the last whole list written, not a mix";
  EXPECT_EQ(rows[0].url, std::to_string(kEach - 1));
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
        store.keepRows({{std::to_string(i), "t", "u", "", "", "", ""}, {"x", "y", "z", "", "", "", ""}});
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
