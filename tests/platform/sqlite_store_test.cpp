// The record kept between runs: what it keeps, and what it does with a
// damaged file, a folder that cannot be made and two stores writing at once
// (a read-only folder, a full disk, a second instance and a kill at any
// moment: sqlite_store_child_process_test.cpp).
#include "platform/sqlite_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/store_fixture.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Failures;
using test::kFolder;
using test::kUrl;
using test::SqliteStoreTest;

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

// Two stores of one process shut each other out as two instances do (on
// Windows each store's locks belong to its own file handle, as another
// process's would); both keep everything.
TEST_F(SqliteStoreTest, TwoStoresWritingAtOnceKeepEverything) {
  constexpr int kEach = 200;
  { SqliteStore store(path, {}); }  // both find the tables made
  std::thread a([&] { test::writeAsInstance(path, 'a', kEach); });
  std::thread b([&] { test::writeAsInstance(path, 'b', kEach); });
  a.join();
  b.join();
  test::expectBothInstancesKept(path, kEach);
}

}  // namespace
}  // namespace sfx
