// The record holds cookies and a proxy's password: its file, and the files
// SQLite keeps beside it, are the user's alone to read. Left out of the
// Windows build: Windows has no such permission bits (the record lives in
// the user's own %LOCALAPPDATA% there).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sqlite_store.h"
#include "tests/platform/store_fixture.h"

namespace sfx {
namespace {

namespace fs = std::filesystem;

mode_t permissionBits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PrivateRecordTest : public test::SqliteStoreTest {
 protected:
  // As most desktops have it: files readable by everyone unless made otherwise.
  PrivateRecordTest() : previousMask_(::umask(022)) {}
  ~PrivateRecordTest() override { ::umask(previousMask_); }

 private:
  mode_t previousMask_;
};

TEST_F(PrivateRecordTest, ANewRecordAndItsCompanionsAreTheOwnersAlone) {
  SqliteStore store(path, {});
  store.keepProfile(SiteProfile{.host = "h", .cookies = "h\tFALSE\t/\tFALSE\t0\tsid\tsecret"});
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    ASSERT_TRUE(fs::exists(path + suffix));
    EXPECT_EQ(permissionBits(path + suffix), 0600u);
  }
}

TEST_F(PrivateRecordTest, ARecordAnEarlierVersionLeftReadableIsNarrowed) {
  fs::create_directories(fs::path(path).parent_path());
  for (const char* suffix : {"", "-wal"}) {
    std::ofstream(path + suffix).close();
    fs::permissions(path + suffix,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  test::Failures failures;
  SqliteStore store(path, failures.handler());
  EXPECT_TRUE(failures.seen.empty());
  EXPECT_EQ(permissionBits(path), 0600u);
  EXPECT_EQ(permissionBits(path + "-wal"), 0600u);
}

}  // namespace
}  // namespace sfx
