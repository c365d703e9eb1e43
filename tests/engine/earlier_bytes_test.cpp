// The bytes an earlier fetch left in the audition's cache, used by the
// download of the same URL into the save folder: a whole cached file is saved
// without a request, a cached part is resumed with Range and If-Range, and
// cached bytes that no longer match the record are left for a whole fetch.
// Also the length limit a fetch for the cache carries, and the cache's trim.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "engine/folder_trim.h"
#include "platform/file_system.h"
#include "platform/part_file.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/engine/resume_fixture.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::content;
using test::HeldServer;
using test::HttpReply;
using test::HttpRequest;
using test::KeepAliveServer;
using test::kHeld;
using test::kSize;
using test::partsIn;
using test::Recorder;
using test::serveRange;
namespace fs = std::filesystem;

// The resume fixture's save folder and record, with a cache folder beside it.
class EarlierBytesTest : public test::ResumeTest {
 protected:
  EarlierBytesTest() { fs::create_directories(cache); }

  // A fetch of `url` into the cache, as an audition makes it.
  Recorder& startCaching(CurlEngine& engine, const std::string& url) {
    Download& download = *downloads.emplace_back(engine.makeDownload());
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    TaskParam param = recorder.param(url, programText(cache + "/a.mp3"));
    param.folderKey = cacheKey;
    EXPECT_EQ(download.addTask(param), AddTaskResult::Accepted);
    return recorder;
  }
  // The download of `url` into the save folder, from the cache's bytes.
  Recorder& download(CurlEngine& engine, const std::string& url) {
    Download& download = *downloads.emplace_back(engine.makeDownload());
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    TaskParam param = recorder.param(url, programText(save + "/a.mp3"));
    param.folderKey = key;
    param.earlierFolderKey = cacheKey;
    EXPECT_EQ(download.addTask(param), AddTaskResult::Accepted);
    EXPECT_TRUE(recorder.waitEnded());
    return recorder;
  }

  const std::string cache = dir.file("cache");
  const std::string cacheKey = folderKey(programText(cache));
};

// Fetched whole into the cache, the file is then saved with no second
// request, unless the cached copy is no longer what the record says: then
// it is fetched again, whole.
TEST_F(EarlierBytesTest, AWholeCachedFileIsSavedWithoutARequestWhileItIsUnchanged) {
  struct Case {
    const char* name;
    const char* changeToCache;  // appended to the cached file; nullptr: none
    bool removeCached;
    std::size_t requestsOfTheDownload;
  };
  const Case cases[] = {
      {"unchanged", nullptr, false, 0},
      {"grown since", "x", false, 1},
      {"removed since", nullptr, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(save);
    fs::remove_all(cache);
    fs::create_directories(save);
    fs::create_directories(cache);
    const std::string body = content('e');
    KeepAliveServer server([&](const HttpRequest& request) { return serveRange(request, body, "\"e1\""); });
    const std::string url = server.url(std::string("/") + c.name + ".mp3");
    CurlEngine& engine = newEngine();
    Recorder& cached = startCaching(engine, url);
    ASSERT_TRUE(cached.waitEnded());
    ASSERT_EQ(cached.outcome(), TransferOutcome::Completed);
    if (c.changeToCache != nullptr) std::ofstream(cache + "/a.mp3", std::ios::app) << c.changeToCache;
    if (c.removeCached) fs::remove(cache + "/a.mp3");

    Recorder& saved = download(engine, url);
    EXPECT_EQ(saved.outcome(), TransferOutcome::Completed);
    EXPECT_EQ(server.requests().size(), 1 + c.requestsOfTheDownload);
    ASSERT_TRUE(saved.event(kCodeBegun));
    EXPECT_EQ(saved.event(kCodeBegun)->value1, static_cast<std::int64_t>(kSize)) << "the row shows its length";
    EXPECT_EQ(this->saved(), body);
    EXPECT_TRUE(partsIn(save).empty());
    const std::optional<SavedFile> recorded = store.savedFile(programText(url), key);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->size, static_cast<std::int64_t>(kSize)) << "a later batch skips it";
    EXPECT_TRUE(saved.violations().empty());
  }
}

// An audition stopped halfway leaves its part in the cache; the download
// asks only for the rest, and the saved file is byte for byte the server's.
TEST_F(EarlierBytesTest, ACachedPartIsResumedFromWhereTheFetchForTheCacheStopped) {
  HeldServer held([](const HttpRequest& request) { return serveRange(request, content('a'), "\"v1\""); });
  const std::string url = held.server.url("/held.mp3");
  CurlEngine& engine = newEngine();
  Recorder& cached = startCaching(engine, url);
  ASSERT_TRUE(test::waitUntil([&] { return downloads.back()->doneLength() >= static_cast<std::int64_t>(kHeld); }));
  downloads.back()->stopTask();
  ASSERT_TRUE(cached.waitEnded());
  ASSERT_EQ(cached.outcome(), TransferOutcome::Stopped);
  ASSERT_TRUE(store.partialFile(programText(url), cacheKey)) << "the cache keeps its part";
  held.release();

  Recorder& saved = download(engine, url);
  EXPECT_EQ(saved.outcome(), TransferOutcome::Completed);
  const std::vector<HttpRequest> requests = held.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kHeld) + "-");
  EXPECT_EQ(requests[1].header("if-range"), "\"v1\"");
  EXPECT_EQ(this->saved(), content('a'));
  EXPECT_TRUE(partsIn(save).empty());
}

// A fetch for the cache carries a length limit: a body past it fails with
// the limit as its reason, whether the server announces its length or
// not, and leaves no part behind; a body of the limit's length is fetched.
TEST_F(EarlierBytesTest, ABodyPastTheLengthLimitFailsAndLeavesNothing) {
  constexpr std::int64_t kLimit = 300000;
  struct Case {
    const char* name;
    std::size_t size;
    bool chunked;
    TransferOutcome outcome;
  };
  const Case cases[] = {
      {"announced past the limit", std::size_t{2} << 30, false, TransferOutcome::Failed},
      {"chunked past the limit", 400000, true, TransferOutcome::Failed},
      {"exactly the limit", kLimit, false, TransferOutcome::Completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache);
    fs::create_directories(cache);
    test::RawServer server(test::streams("sound", c.size, c.chunked));
    CurlEngine& engine = newEngine();
    Download& download = *downloads.emplace_back(engine.makeDownload());
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    TaskParam param = recorder.param(server.url("/big.mp3"), programText(cache + "/a.mp3"));
    param.folderKey = cacheKey;
    param.lengthLimit = kLimit;
    ASSERT_EQ(download.addTask(param), AddTaskResult::Accepted);
    ASSERT_TRUE(recorder.waitEnded());
    EXPECT_EQ(recorder.outcome(), c.outcome);
    if (c.outcome == TransferOutcome::Failed) {
      ASSERT_EQ(recorder.failureReasons().size(), 1u);
      EXPECT_EQ(recorder.failureReasons()[0], (FailureReason{ReasonCode::TooLong, kLimit}));
      EXPECT_TRUE(partsIn(cache).empty());
      EXPECT_FALSE(store.partialFile(programText(server.url("/big.mp3")), cacheKey));
    } else {
      EXPECT_EQ(fs::file_size(cache + "/a.mp3"), static_cast<std::uintmax_t>(kLimit));
    }
  }
}

// The cache keeps to its size by removing its oldest files first, never
// the sound being played nor a part a transfer holds.
TEST(FolderTrim, TheOldestFilesGoFirstUntilTheRestFits) {
  using Time = fs::file_time_type;
  const auto at = [](int seconds) { return Time(std::chrono::seconds(seconds)); };
  struct Case {
    const char* name;
    std::vector<FolderEntry> entries;
    std::int64_t maxBytes;
    std::vector<std::string> keep, inUse, removed;
  };
  const Case cases[] = {
      {"under the size", {{"a", 10, at(1)}, {"b", 10, at(2)}}, 20, {}, {}, {}},
      {"oldest first", {{"new", 10, at(3)}, {"old", 10, at(1)}, {"mid", 10, at(2)}}, 15, {}, {}, {"old", "mid"}},
      {"the playing sound stays", {{"old", 10, at(1)}, {"mid", 10, at(2)}}, 15, {"old"}, {}, {"mid"}},
      {"a file in use stays, the next goes",
       {{"old", 10, at(1)}, {"mid", 10, at(2)}, {"new", 5, at(3)}},
       15,
       {},
       {"old"},
       {"mid"}},
      {"nothing is left to take", {{"old", 30, at(1)}}, 15, {"old"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> removed;
    trimEntries(c.entries, c.maxBytes, c.keep, [&](const std::string& name) {
      if (std::find(c.inUse.begin(), c.inUse.end(), name) != c.inUse.end()) return false;
      removed.push_back(name);
      return true;
    });
    EXPECT_EQ(removed, c.removed);
  }
}

TEST(FolderTrim, APartATransferHoldsStaysInTheFolder) {
  test::TempDir dir;
  // The held part is the oldest file; the others are dated ahead of it, since Windows lets nobody else set
  // the time of a file a transfer holds.
  const auto write = [&](const std::string& name, std::size_t size, int hoursAhead) {
    std::ofstream(dir.file(name), std::ios::binary) << std::string(size, 'x');
    fs::last_write_time(dir.file(name), fs::file_time_type::clock::now() + std::chrono::hours(hoursAhead));
  };
  PartFile held;
  ASSERT_EQ(held.create(dir.file("held.mp3")).error, FileError::Ok);
  ASSERT_EQ(held.append(std::string(100, 'p').data(), 100).error, FileError::Ok);
  write("old.mp3", 100, 1);
  write("new.mp3", 100, 2);

  trimFolder(dir.path(), 150, {});

  const std::vector<std::string> left = dir.entries();
  EXPECT_NE(std::find(left.begin(), left.end(), held.partName()), left.end()) << "held by its transfer";
  EXPECT_EQ(std::find(left.begin(), left.end(), "old.mp3"), left.end());
  EXPECT_EQ(std::find(left.begin(), left.end(), "new.mp3"), left.end()) << "the held part still counts";
  held.discard();
}

}  // namespace
}  // namespace sfx
