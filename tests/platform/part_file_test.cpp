// The part file on its own, without a server: the same cases on every
// system, so the Windows calls are held to what the Linux ones do.
#include "platform/part_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "platform/file_system.h"

namespace sfx {
namespace {

// Each test gets its own new folder in the temp directory, named with a random number and removed
// afterwards.
class PartFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("sfx-part-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(folder_, ec);
  }
  // Builds UTF-8 path strings as the part file takes them; pathFromUtf8 converts them back for the
  // standard streams.
  std::string target(const std::string& name) const { return utf8FromPath(folder_) + "/" + name; }
  static std::string contents(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(pathFromUtf8(path), std::ios::binary) << text;
  }
  int filesInFolder() const {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder_), {}));
  }

  std::filesystem::path folder_;
};

TEST_F(PartFileTest, CommitNamesTheFileOnlyWhenComplete) {
  PartFile part;
  ASSERT_EQ(part.create(target("rain.mp3")).error, FileError::Ok);
  EXPECT_TRUE(isPartFileName(part.partName()));
  ASSERT_EQ(part.append("abc", 3).error, FileError::Ok);
  // Before commit only the part exists under its own name; fileSize gives -1 for a missing file.
  EXPECT_EQ(fileSize(target("rain.mp3")), -1);
  ASSERT_EQ(part.append("def", 3).error, FileError::Ok);
  ASSERT_EQ(part.commit().error, FileError::Ok);
  EXPECT_EQ(part.path(), target("rain.mp3"));
  EXPECT_EQ(contents(target("rain.mp3")), "abcdef");
  // A single file left shows the part was renamed to the target, not copied beside it.
  EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(PartFileTest, AnExistingFileIsNeverOverwritten) {
  write(target("rain.mp3"), "old");
  write(target("rain(1).mp3"), "old 1");
  PartFile part;
  ASSERT_EQ(part.create(target("rain.mp3")).error, FileError::Ok);
  ASSERT_EQ(part.append("new", 3).error, FileError::Ok);
  ASSERT_EQ(part.commit().error, FileError::Ok);
  // Commit takes the first free name: rain.mp3 and rain(1).mp3 exist, so the result is
  // rain(2).mp3, and path() reports the name chosen.
  EXPECT_EQ(part.path(), target("rain(2).mp3"));
  EXPECT_EQ(contents(target("rain.mp3")), "old");
  EXPECT_EQ(contents(target("rain(1).mp3")), "old 1");
  EXPECT_EQ(contents(target("rain(2).mp3")), "new");
}

TEST_F(PartFileTest, ChineseNamesReachTheFileSystemWhole) {
  const std::string name = "\xE9\x9B\xA8\xE5\xA3\xB0.mp3";  // 雨声.mp3 in UTF-8
  PartFile part;
  ASSERT_EQ(part.create(target(name)).error, FileError::Ok);
  ASSERT_EQ(part.append("x", 1).error, FileError::Ok);
  ASSERT_EQ(part.commit().error, FileError::Ok);
  // The check builds the path from the same UTF-8 name, so any change to it on the way to the file
  // system fails here.
  EXPECT_TRUE(std::filesystem::exists(folder_ / pathFromUtf8(name)));
}

TEST_F(PartFileTest, DiscardLeavesNothingAndKeepLeavesThePart) {
  {
    PartFile dropped;
    ASSERT_EQ(dropped.create(target("a.mp3")).error, FileError::Ok);
    ASSERT_EQ(dropped.append("x", 1).error, FileError::Ok);
  }
  // Destroying a PartFile without commit or keep removes its part.
  EXPECT_EQ(filesInFolder(), 0);

  PartFile kept;
  ASSERT_EQ(kept.create(target("a.mp3")).error, FileError::Ok);
  ASSERT_EQ(kept.append("12345", 5).error, FileError::Ok);
  kept.keep();
  EXPECT_EQ(fileSize(target(kept.partName())), 5);
}

// Reopening needs the part to be free: while first still holds it, reopening gives InUse. It must
// have at least the recorded length (6 > 5 gives Resume) and carry a part name. Reopening at 3
// drops the bytes past 3, hence "123xy".
TEST_F(PartFileTest, ReopenGoesOnAfterTheRecordedBytesAndRefusesAHeldOrShortPart) {
  PartFile first;
  ASSERT_EQ(first.create(target("a.mp3")).error, FileError::Ok);
  ASSERT_EQ(first.append("12345", 5).error, FileError::Ok);
  const std::string partName = first.partName();

  PartFile second;
  EXPECT_EQ(second.reopen(target("a.mp3"), partName, 5).error, FileError::InUse);
  first.keep();

  PartFile tooLong;
  EXPECT_EQ(tooLong.reopen(target("a.mp3"), partName, 6).error, FileError::Resume);
  PartFile notOurs;
  EXPECT_EQ(notOurs.reopen(target("a.mp3"), "a.mp3", 0).error, FileError::Resume);

  PartFile resumed;
  ASSERT_EQ(resumed.reopen(target("a.mp3"), partName, 3).error, FileError::Ok);
  ASSERT_EQ(resumed.append("xy", 2).error, FileError::Ok);
  ASSERT_EQ(resumed.commit().error, FileError::Ok);
  EXPECT_EQ(contents(target("a.mp3")), "123xy");
}

TEST_F(PartFileTest, ResizeAndRestartSetTheLength) {
  PartFile part;
  ASSERT_EQ(part.create(target("a.mp3")).error, FileError::Ok);
  ASSERT_EQ(part.resize(100).error, FileError::Ok);
  EXPECT_EQ(fileSize(part.path()), 100);
  ASSERT_EQ(part.append("ab", 2).error, FileError::Ok);
  ASSERT_EQ(part.restart().error, FileError::Ok);
  // restart truncates to nothing and resets the written count.
  EXPECT_EQ(fileSize(part.path()), 0);
  EXPECT_EQ(part.written(), 0);
}

TEST_F(PartFileTest, AMissingFolderOrNoNameFails) {
  PartFile missing;
  EXPECT_EQ(missing.create(target("no-such-folder/a.mp3")).error, FileError::Create);
  PartFile noName;
  // An empty name makes the target end in "/", which is refused before any file is made.
  EXPECT_EQ(noName.create(target("")).error, FileError::BadTarget);
}

TEST_F(PartFileTest, RemoveUnheldPartsSparesHeldAndKeptOnes) {
  PartFile held;
  ASSERT_EQ(held.create(target("a.mp3")).error, FileError::Ok);
  std::string names[2];
  for (std::string& name : names) {
    PartFile left;
    ASSERT_EQ(left.create(target("b.mp3")).error, FileError::Ok);
    name = left.partName();
    left.keep();
  }
  write(target("other.mp3"), "x");
  // Only names[0] is listed, so the sweep removes names[1], spares the part still held open and
  // leaves the non-part file alone.
  removeUnheldParts(utf8FromPath(folder_), {names[0]});
  EXPECT_GE(fileSize(held.path()), 0);
  EXPECT_GE(fileSize(target(names[0])), 0);
  EXPECT_EQ(fileSize(target(names[1])), -1);
  EXPECT_EQ(fileSize(target("other.mp3")), 1);
}

// Another instance sweeping the folder for leftovers at the moment a part is
// made never takes it away from the transfer that made it.
TEST_F(PartFileTest, ASweepNeverRemovesAPartJustMade) {
  // Another thread sweeps continuously with nothing listed, while 3000 parts are created. A part
  // missing right after create is counted as lost, so create must hold its part from the moment it
  // exists.
  std::atomic<bool> sweeping{true};
  std::thread sweeper([&] {
    while (sweeping) removeUnheldParts(utf8FromPath(folder_), {});
  });
  int lost = 0;
  for (int i = 0; i < 3000; ++i) {
    PartFile made;
    ASSERT_EQ(made.create(target("a.mp3")).error, FileError::Ok);
    if (fileSize(made.path()) < 0) ++lost;
  }
  sweeping = false;
  sweeper.join();
  EXPECT_EQ(lost, 0) << "parts removed by the sweep while their transfer held them";
}

}  // namespace
}  // namespace sfx
