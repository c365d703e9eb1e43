// Resume and retry against servers with byte ranges on 127.0.0.1: a part
// file kept by a stop (or a kill: resume_child_process_test.cpp) is resumed with Range and If-Range and
// yields the exact bytes; a server that ignores ranges or whose file changed
// starts the file over; transient failures are tried again, resuming where
// they can; part files held by another engine are neither stolen nor
// removed, and the ones no one will resume go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "engine/transfer_retry.h"
#include "platform/file_system.h"
#include "platform/part_file.h"
#include "platform/sqlite_store.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/engine/resume_fixture.h"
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
using test::ResumeTest;
using test::serveRange;
using test::TempDir;
namespace fs = std::filesystem;

// A stop mid-transfer keeps the part with what resuming needs; the next
// attempt asks for the rest when the server still has the same file, and
// starts over when it ignores ranges or the file changed.
TEST_F(ResumeTest, AStoppedTransferResumesOrStartsOverAsTheServerAnswers) {
  struct Case {
    const char* name;
    std::string secondContent;
    std::string secondEtag;
    bool honoursRange;
  };
  const Case cases[] = {
      {"same file, ranges served", content('a'), "\"v1\"", true},
      {"server ignores Range", content('a'), "\"v1\"", false},
      {"file changed on the server", content('z'), "\"v2\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldServer held([&](const HttpRequest& request) {
      if (c.honoursRange) return serveRange(request, c.secondContent, c.secondEtag);
      HttpReply reply;
      reply.headers.push_back({"ETag", c.secondEtag});
      reply.body = c.secondContent;
      return reply;
    });
    const std::string url = held.server.url("/a.mp3");
    CurlEngine& engine = newEngine();
    start(engine, url);
    ASSERT_TRUE(test::waitUntil([&] { return downloads.back()->doneLength() == std::int64_t(kHeld); }));
    downloads.pop_back();  // a stop, as when the window closes
    held.release();

    const std::optional<PartialFile> kept = partial(url);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->bytes, std::int64_t(kHeld));
    EXPECT_EQ(kept->total, std::int64_t(kSize));
    EXPECT_EQ(kept->etag, "\"v1\"");
    EXPECT_EQ(partsIn(save), std::vector<std::string>{kept->partName});
    EXPECT_FALSE(fs::exists(save + "/a.mp3"));

    Recorder& second = run(engine, url);
    EXPECT_EQ(second.outcome(), TransferOutcome::Completed);
    const std::vector<HttpRequest> requests = held.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kHeld) + "-");
    EXPECT_EQ(requests[1].header("if-range"), "\"v1\"");
    EXPECT_EQ(saved(), c.secondContent);
    EXPECT_EQ(second.event(kCodeBegun)->value1, std::int64_t(kSize));
    EXPECT_TRUE(partsIn(save).empty());
    EXPECT_FALSE(partial(url).has_value());
    const std::optional<SavedFile> file = store.savedFile(programText(url), key);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->fileName, "a.mp3");
    EXPECT_EQ(file->size, std::int64_t(kSize));
    fs::remove_all(save);
    fs::create_directories(save);
  }
}

// A server that answers the rest's Range with 206 for another range than
// asked must not have those bytes written into the kept part: the part is
// discarded, the retry says why and fetches the whole, so the saved file is
// byte for byte the server's. Each answer is what the server sends, its
// body the bytes its Content-Range names.
TEST_F(ResumeTest, A206ForAnotherRangeLandsNoByteAtAWrongOffset) {
  const std::string size = std::to_string(kSize);
  // Another file under the same validator, of another length: a server that
  // mixes up its files.
  const std::string longer = content('z') + content('y').substr(0, kSize / 5);
  struct Case {
    const char* name;
    std::string contentRange;
    std::string body;   // the file's bytes the range names
    std::string whole;  // what the server serves whole afterwards
  };
  const Case cases[] = {
      {"the whole file, labelled as a range", "bytes 0-" + std::to_string(kSize - 1) + "/" + size, content('a'),
       content('a')},
      {"a range starting a byte later",
       "bytes " + std::to_string(kHeld + 1) + "-" + std::to_string(kSize - 1) + "/" + size,
       content('a').substr(kHeld + 1), content('a')},
      {"a range ending before the file does",
       "bytes " + std::to_string(kHeld) + "-" + std::to_string(kSize / 2) + "/" + size,
       content('a').substr(kHeld, kSize / 2 - kHeld + 1), content('a')},
      {"the rest of another file of another length",
       "bytes " + std::to_string(kHeld) + "-" + std::to_string(longer.size() - 1) + "/" + std::to_string(longer.size()),
       longer.substr(kHeld), longer},
  };
  // Each case in a call of its own: a failed assertion ends its case, not the others.
  const auto check = [&](const Case& c) {
    std::atomic<int> laterAnswers{0};
    HeldServer held([&](const HttpRequest& request) {
      if (laterAnswers++ == 0) {  // the resume
        HttpReply reply;
        reply.status = 206;
        reply.headers.push_back({"ETag", "\"v1\""});
        reply.headers.push_back({"Content-Range", c.contentRange});
        reply.body = c.body;
        return reply;
      }
      return serveRange(request, c.whole, "\"v1\"");
    });
    const std::string url = held.server.url("/a.mp3");
    CurlEngine& engine = newEngine();
    start(engine, url);
    ASSERT_TRUE(test::waitUntil([&] { return downloads.back()->doneLength() == std::int64_t(kHeld); }));
    downloads.pop_back();
    held.release();
    ASSERT_TRUE(partial(url).has_value());

    Recorder& second = run(engine, url);
    EXPECT_EQ(second.outcome(), TransferOutcome::Completed);
    const std::string file = saved();
    EXPECT_TRUE(file == c.whole) << "the saved file is not the server's: " << file.size() << " bytes";
    EXPECT_EQ(second.event(kCodeEnded)->value1, std::int64_t(c.whole.size()));
    const std::vector<HttpRequest> requests = held.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kHeld) + "-");
    EXPECT_FALSE(requests[2].header("range").has_value()) << "the untrusted part is not resumed";
    std::vector<std::string> retries;
    for (const Recorder::Event& e : second.events()) {
      if (e.code == Recorder::kCodeMessage && e.value1 == kMessageRetry) retries.push_back(e.text);
    }
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_NE(retries[0].find("HTTP 206 for another range than bytes=" + std::to_string(kHeld) + "-"),
              std::string::npos)
        << retries[0];
    EXPECT_TRUE(partsIn(save).empty());
    EXPECT_FALSE(partial(url).has_value());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
    downloads.clear();
    fs::remove_all(save);
    fs::create_directories(save);
  }
}

// A resumed attempt that fails before any byte of the file arrives (here a
// busy server's 503) leaves the kept part as it was: it stays valid for the
// validators it was recorded with, and the retry asks for its rest again.
TEST_F(ResumeTest, AResumeThatMeetsABusyServerKeepsThePartForTheRetry) {
  std::atomic<int> laterAnswers{0};
  HeldServer held([&](const HttpRequest& request) {
    if (laterAnswers++ == 0) {
      HttpReply busy;
      busy.status = 503;
      return busy;
    }
    return serveRange(request, content('a'), "\"v1\"");
  });
  const std::string url = held.server.url("/a.mp3");
  CurlEngine& engine = newEngine();
  start(engine, url);
  ASSERT_TRUE(test::waitUntil([&] { return downloads.back()->doneLength() == std::int64_t(kHeld); }));
  downloads.pop_back();
  held.release();

  Recorder& second = run(engine, url);
  EXPECT_EQ(second.outcome(), TransferOutcome::Completed);
  const std::vector<HttpRequest> requests = held.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kHeld) + "-");
  EXPECT_EQ(requests[2].header("range"), "bytes=" + std::to_string(kHeld) + "-") << "the part outlived the 503";
  EXPECT_TRUE(saved() == content('a'));
  EXPECT_TRUE(partsIn(save).empty());
}

// A kept part that already holds the whole file (its length was never
// announced) is saved as it is when the server answers its rest's Range
// with 416 and a length equal to the part's.
TEST_F(ResumeTest, AKeptPartThatHoldsTheWholeFileIsSavedOnA416) {
  const std::string part = ".sfx-whole0.part";
  test::writeFile(save + "/" + part, content('a'));
  KeepAliveServer server([](const HttpRequest& request) {
    if (request.header("range") == "bytes=" + std::to_string(kSize) + "-" && request.header("if-range") == "\"v1\"") {
      HttpReply reply;
      reply.status = 416;
      reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(kSize)});
      reply.body = "range not satisfiable";
      return reply;
    }
    return serveRange(request, content('z'), "\"v2\"");
  });
  const std::string url = server.url("/a.mp3");
  store.notePartial(programText(url), key, {part, "a.mp3", std::int64_t(kSize), -1, "\"v1\"", ""});

  Recorder& recorder = run(newEngine(), url);
  EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(recorder.event(kCodeBegun)->value1, std::int64_t(kSize));
  EXPECT_TRUE(saved() == content('a'));
  EXPECT_TRUE(partsIn(save).empty());
  EXPECT_FALSE(partial(url).has_value());
  const std::optional<SavedFile> file = store.savedFile(programText(url), key);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size, std::int64_t(kSize));
}

// Transient failures are tried again, resuming where the server allows,
// after the wait the server asks for; the task ends completed.
TEST_F(ResumeTest, TransientFailuresAreTriedAgain) {
  struct Case {
    const char* name;
    HttpReply first;
    std::string range;                    // the Range of the retry; empty: none
    std::chrono::milliseconds leastWait;  // the first wait is at least this
    const char* reasonPart;
  };
  HttpReply unavailable;
  unavailable.status = 503;
  unavailable.headers.push_back({"Retry-After", "5"});
  HttpReply tooMany;
  tooMany.status = 429;
  tooMany.headers.push_back({"Retry-After", "Thu, 01 Jan 1970 00:00:00 GMT"});  // past: at once
  HttpReply reset;
  reset.headers.push_back({"ETag", "\"v1\""});
  reset.body = content('a');
  reset.sendFirst = 30000;
  reset.resetAfterFirst = true;
  const Case cases[] = {
      {"503 with Retry-After in seconds", unavailable, "", kRetrySecond * 5, "HTTP 503"},
      {"429 with Retry-After as a date", tooMany, "", 0ms, "HTTP 429"},
      {"reset mid-body", reset, "bytes=30000-", kRetrySecond, test::kResetReason},
  };
  for (const bool recorded : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", no record"));
      std::atomic<int> answered{0};
      std::vector<test::Clock::time_point> times;
      std::mutex timesMutex;
      KeepAliveServer server([&](const HttpRequest& request) {
        {
          const std::lock_guard lock(timesMutex);
          times.push_back(test::Clock::now());
        }
        return answered++ == 0 ? c.first : serveRange(request, content('a'), "\"v1\"");
      });
      Recorder& recorder = run(newEngine(recorded), server.url("/a.mp3"));
      EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed);
      EXPECT_EQ(saved(), content('a'));
      const std::vector<HttpRequest> requests = server.requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].header("range").value_or(""), c.range);
      EXPECT_GE(times[1] - times[0], c.leastWait);
      std::vector<std::string> retries;
      for (const Recorder::Event& e : recorder.events()) {
        if (e.code == Recorder::kCodeMessage && e.value1 == kMessageRetry) retries.push_back(e.text);
      }
      ASSERT_EQ(retries.size(), 1u);
      EXPECT_NE(retries[0].find(c.reasonPart), std::string::npos) << retries[0];
      EXPECT_TRUE(partsIn(save).empty());
      fs::remove_all(save);
      fs::create_directories(save);
    }
  }
}

TEST_F(ResumeTest, AServerThatKeepsFailingIsGivenUpAfterThreeRetries) {
  KeepAliveServer server([](const HttpRequest&) {
    HttpReply reply;
    reply.status = 500;
    return reply;
  });
  Recorder& recorder = run(newEngine(), server.url("/a.mp3"));
  EXPECT_EQ(recorder.outcome(), TransferOutcome::Failed);
  EXPECT_EQ(server.requests().size(), 4u);
  ASSERT_EQ(recorder.errors().size(), 1u);
  EXPECT_NE(recorder.errors()[0].find("HTTP 500"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(save));
}

TEST(RetryWait, GrowsAndHonoursTheServerUpToAMinute) {
  constexpr std::chrono::milliseconds kSecond{1000};
  EXPECT_EQ(retryWait(0, std::nullopt, kSecond), 1s);
  EXPECT_EQ(retryWait(1, std::nullopt, kSecond), 2s);
  EXPECT_EQ(retryWait(2, std::nullopt, kSecond), 4s);
  EXPECT_EQ(retryWait(0, 7s, kSecond), 7s);
  EXPECT_EQ(retryWait(0, 3600s, kSecond), 60s);
  EXPECT_EQ(retryWait(0, 0s, kSecond), 0s);
}

// A stop during the wait before a retry ends the task at once.
TEST_F(ResumeTest, AStopEndsTheWaitBeforeARetry) {
  KeepAliveServer server([](const HttpRequest&) {
    HttpReply reply;
    reply.status = 503;
    reply.headers.push_back({"Retry-After", "60"});
    return reply;
  });
  EngineOptions options;
  options.retrySecond = 1s;  // a real minute
  CurlEngine engine(options);
  std::unique_ptr<Download> download = engine.makeDownload();
  Recorder recorder;
  ASSERT_EQ(download->addTask(recorder.param(server.url("/a.mp3"), programText(save + "/a.mp3"))),
            AddTaskResult::Accepted);
  ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1u; }));
  const auto stopAt = test::Clock::now();
  download.reset();
  EXPECT_LT(test::Clock::now() - stopAt, 5s);
  EXPECT_EQ(recorder.outcome(), TransferOutcome::Stopped);
}

// The part a failed attempt keeps for its retry stays open, and so locked,
// through the wait: the stale parts' clean-up of a batch starting meanwhile
// leaves it, and the retry goes on from it.
TEST_F(ResumeTest, APartKeptForARetryStaysLockedThroughTheWait) {
  std::atomic<int> answered{0};
  KeepAliveServer server([&](const HttpRequest& request) {
    if (answered++ > 0) return serveRange(request, content('a'), "\"v1\"");
    HttpReply reset = serveRange(request, content('a'), "\"v1\"");
    reset.sendFirst = 30000;
    reset.resetAfterFirst = true;
    return reset;
  });
  EngineOptions options;  // no record: only the retry keeps the part
  options.retrySecond = 1s;
  CurlEngine& engine = *engines.emplace_back(std::make_unique<CurlEngine>(options));
  Recorder& recorder = start(engine, server.url("/a.mp3"));
  ASSERT_TRUE(test::waitUntil([&] {
    for (const Recorder::Event& e : recorder.events()) {
      if (e.code == Recorder::kCodeMessage && e.value1 == kMessageRetry) return true;
    }
    return false;
  }));
  engine.removeStaleParts(key, {});
  EXPECT_EQ(partsIn(save).size(), 1u) << "the part waiting for its retry is not stale";

  ASSERT_TRUE(recorder.waitEnded());
  EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed);
  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("range"), "bytes=30000-");
  EXPECT_TRUE(saved() == content('a'));
  EXPECT_TRUE(partsIn(save).empty());
}

// Two engines (two instances) on one folder: the part the first is writing
// is locked, so the second neither removes it nor resumes from it.
TEST_F(ResumeTest, TwoEnginesOnOneFolderDoNotStealEachOthersPart) {
  HeldServer held([](const HttpRequest& request) { return serveRange(request, content('a'), "\"v1\""); });
  const std::string url = held.server.url("/a.mp3");
  Recorder& first = start(newEngine(), url);
  ASSERT_TRUE(test::waitUntil([&] {
    const std::optional<PartialFile> part = partial(url);
    return part && part->bytes == std::int64_t(kHeld);
  }));
  const std::string heldPart = partial(url)->partName;

  CurlEngine& other = newEngine();
  other.removeStaleParts(key, {});
  EXPECT_TRUE(fs::exists(save + "/" + heldPart)) << "a part in use is not stale";
  Recorder& second = run(other, url);
  EXPECT_EQ(second.outcome(), TransferOutcome::Completed);
  EXPECT_FALSE(held.server.requests()[1].header("range").has_value()) << "nothing resumed from a part in use";
  EXPECT_EQ(saved(), content('a'));

  held.release();
  ASSERT_TRUE(first.waitEnded());
  EXPECT_EQ(first.outcome(), TransferOutcome::Completed);
  EXPECT_EQ(saved("a(1).mp3"), content('a'));
  EXPECT_TRUE(partsIn(save).empty());
}

TEST_F(ResumeTest, StalePartsGoAndPartsToResumeOrInUseStay) {
  const auto make = [&](const std::string& name) { test::writeFile(save + "/" + name, "part"); };
  make(".sfx-left00.part");  // a killed run's, unknown to the record
  make(".sfx-keep00.part");  // the recorded part of a listed URL
  make(".sfx-gone00.part");  // the recorded part of a URL no longer listed
  make(".sfx-used00.part");  // held by a transfer of another instance
  make("song.mp3");
  store.notePartial("http://h/keep.mp3", key, {".sfx-keep00.part", "keep.mp3", 4, 10, "\"e\"", ""});
  store.notePartial("http://h/gone.mp3", key, {".sfx-gone00.part", "gone.mp3", 4, 10, "\"e\"", ""});
  PartFile used;  // held as a transfer of another instance holds its part
  ASSERT_EQ(used.reopen(save + "/used.mp3", ".sfx-used00.part", 4).error, FileError::Ok);

  newEngine().removeStaleParts(key, {"http://h/keep.mp3", "http://h/other.mp3"});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(save)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".sfx-keep00.part", ".sfx-used00.part", "song.mp3"}));
  used.keep();
}

}  // namespace
}  // namespace sfx
