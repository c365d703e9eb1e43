// A run of the program killed mid-transfer, of a file in one piece or in
// ranges, and the next run resuming its part. Linux only: the killed run is a forked child, and Windows has no
// fork (a stop that keeps the part is resumed on both: resume_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "platform/sqlite_store.h"
#include "tests/engine/resume_fixture.h"
#include "tests/support/child_process.h"

namespace sfx {
namespace {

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

// A run of the program in a child process: its engine, on the record at
// `recordPath`, fetches into `save`/a.mp3 the URL it reads from `urls`, with
// `adjust` applied to its task, until the test kills it.
pid_t startRunToKill(int urls, const std::string& recordPath, const std::string& save, const std::string& key,
                     const std::function<void(TaskParam&)>& adjust) {
  return test::startChild([&] {
    std::string url(200, '\0');
    const ssize_t got = ::read(urls, url.data(), url.size());
    url.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    SqliteStore childStore(recordPath, [](const StoreFailure&) {});
    EngineOptions options;
    options.record = &childStore;
    CurlEngine engine(options);
    Recorder recorder;
    std::unique_ptr<Download> download = engine.makeDownload();
    TaskParam param = recorder.param(url, programText(save + "/a.mp3"));
    param.folderKey = key;
    adjust(param);
    if (download->addTask(param) != AddTaskResult::Accepted) return;
    recorder.waitEnded(test::kWait);  // killed long before
  });
}

// A kill leaves the part and the record of its length as far as it was
// noted; the next run asks for the rest from there and the bytes are exact.
TEST_F(ResumeTest, AKilledRunIsResumedByTheNextOne) {
  int portPipe[2];
  ASSERT_EQ(::pipe(portPipe), 0);
  const std::string recordPath = dir.file("record.sqlite");
  const pid_t child = startRunToKill(portPipe[0], recordPath, save, key, [](TaskParam&) {});
  HeldServer held([](const HttpRequest& request) { return serveRange(request, content('a'), "\"v1\""); });
  const std::string url = held.server.url("/a.mp3");
  ASSERT_EQ(::write(portPipe[1], url.data(), url.size()), static_cast<ssize_t>(url.size()));
  ASSERT_TRUE(test::waitUntil([&] {
    const std::optional<PartialFile> part = partial(url);
    return part && part->bytes == std::int64_t(kHeld);
  }));
  test::killChild(child);
  held.release();

  Recorder& next = run(newEngine(), url);
  EXPECT_EQ(next.outcome(), TransferOutcome::Completed);
  const std::vector<HttpRequest> requests = held.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kHeld) + "-");
  EXPECT_EQ(saved(), content('a'));
  EXPECT_TRUE(partsIn(save).empty());
  ::close(portPipe[0]);
  ::close(portPipe[1]);
}

// A kill of a run fetching a file in ranges leaves each range's bytes as far
// as they were noted; the next run asks each range for its rest only.
TEST_F(ResumeTest, AKilledSplitRunIsResumedRangeByRange) {
  constexpr int kRanges = 4;
  constexpr std::size_t kHeldPerRange = 10000;
  int portPipe[2];
  ASSERT_EQ(::pipe(portPipe), 0);
  const std::string recordPath = dir.file("record.sqlite");
  const pid_t child = startRunToKill(portPipe[0], recordPath, save, key, [&](TaskParam& param) {
    param.connectionCount = kRanges;
    param.splitThreshold = kSize / 2;
  });
  std::atomic<bool> firstRun{true};
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  KeepAliveServer server([&](const HttpRequest& request) {
    HttpReply reply = serveRange(request, content('a'), "\"v1\"");
    if (firstRun && request.header("range")) {
      reply.sendFirst = kHeldPerRange;
      reply.hold = [release] { release.wait_for(test::kWait); };
    }
    return reply;
  });
  const std::string url = server.url("/a.mp3");
  ASSERT_EQ(::write(portPipe[1], url.data(), url.size()), static_cast<ssize_t>(url.size()));
  ASSERT_TRUE(test::waitUntil([&] {
    const std::optional<PartialFile> part = partial(url);
    return part && part->bytes == std::int64_t(kRanges * kHeldPerRange);
  }));
  test::killChild(child);
  firstRun = false;
  released.set_value();

  const std::size_t before = server.requests().size();
  Recorder& next = run(newEngine(), url);
  EXPECT_EQ(next.outcome(), TransferOutcome::Completed);
  EXPECT_EQ(saved(), content('a'));
  EXPECT_TRUE(partsIn(save).empty());
  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size() - before, std::size_t(kRanges));
  for (int i = 0; i < kRanges; ++i) {
    const std::int64_t first = std::int64_t(kSize) * i / kRanges + std::int64_t(kHeldPerRange);
    const std::int64_t last = std::int64_t(kSize) * (i + 1) / kRanges - 1;
    const std::string asked = "bytes=" + std::to_string(first) + "-" + std::to_string(last);
    EXPECT_TRUE(std::any_of(requests.begin() + std::ptrdiff_t(before), requests.end(), [&](const HttpRequest& request) {
      return request.header("range") == asked;
    })) << asked;
  }
  ::close(portPipe[0]);
  ::close(portPipe[1]);
}

}  // namespace
}  // namespace sfx
