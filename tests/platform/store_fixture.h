// What the record's tests share: a data folder of its own per test, and the
// failures a store reports.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/sqlite_store.h"
#include "tests/support/test_files.h"

namespace sfx::test {

// Program texts are kept byte for byte: Chinese in GB18030, bytes that are
// no character, a zero byte.
inline const std::string kUrl = std::string("http://h/\xD3\xEA.mp3?x=\x80\xFF") + std::string(1, '\0') + "end";
inline const std::string kFolder = "/home/u/\xD2\xF4\xD0\xA7/";

struct Failures {
  std::vector<StoreFailure> seen;
  SqliteStore::FailureHandler handler() {
    return [this](const StoreFailure& failure) { seen.push_back(failure); };
  }
};

class SqliteStoreTest : public ::testing::Test {
 protected:
  SqliteStoreTest() {
    root = makeTempFolder("store-test-");
    path = root + "/data/sfx-harvester/record.sqlite";
  }
  ~SqliteStoreTest() override {
    std::error_code ec;
    std::filesystem::permissions(root + "/data", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root, ec);
  }

  std::string root;
  std::string path;
};

// One of two instances writing at once, as `who`: `count` saved files, and
// as many whole lists, each replacing the last.
inline void writeAsInstance(const std::string& path, char who, int count) {
  Failures failures;
  SqliteStore store(path, failures.handler());
  for (int i = 0; i < count; ++i) {
    store.noteSaved(std::string(1, who) + std::to_string(i), kFolder, {"f", i});
    store.keepRows({{std::string(1, who), "t", std::to_string(i), {}, ""}});
  }
  EXPECT_TRUE(failures.seen.empty()) << who << ": " << failures.seen.front().detail;
}

// Everything instances 'a' and 'b' wrote is there, and the list is the last
// one written whole, not a mix.
inline void expectBothInstancesKept(const std::string& path, int count) {
  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_TRUE(failures.seen.empty());
  for (const char who : {'a', 'b'}) {
    for (int i = 0; i < count; ++i) {
      const std::optional<SavedFile> saved = store.savedFile(std::string(1, who) + std::to_string(i), kFolder);
      ASSERT_TRUE(saved.has_value()) << who << i;
      EXPECT_EQ(saved->size, i);
    }
  }
  const std::vector<SessionRow> rows = store.rows();
  ASSERT_EQ(rows.size(), 1u) << "the last whole list written, not a mix";
  EXPECT_EQ(rows[0].url, std::to_string(count - 1));
}

}  // namespace sfx::test
