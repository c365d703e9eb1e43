// A large file from a server that serves ranges, fetched in several byte
// ranges at once into its one part file, against servers on 127.0.0.1: the
// ranges run together and the file is byte for byte the server's; one
// connection when asked for one, for a server without ranges and for a
// small file; a stop or a destroyed engine keeps each range's bytes and the
// next run asks only for the rest; a changed file starts over; a range
// answered with another range, or cut by a reset, is tried again without a
// byte at a wrong offset; the ranges keep to the host's connection limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/curl_engine.h"
#include "engine/split_plan.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/engine/resume_fixture.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequest;
using test::KeepAliveServer;
using test::partsIn;
using test::Recorder;
using test::serveRange;

// A megabyte stands for the large files, the threshold lowered to match.
constexpr std::size_t kBig = 1 << 20;
constexpr std::int64_t kThreshold = 256 * 1024;
constexpr int kRanges = 4;
constexpr std::size_t kHeldPerRange = 50000;  // each range's bytes before a stop

std::string bigContent(char seed) {
  std::string data(kBig, '\0');
  for (std::size_t i = 0; i < kBig; ++i) data[i] = static_cast<char>(seed + (i * 13) % 251);
  return data;
}

// The first and last byte a request's Range asks for; none without one.
std::optional<std::pair<std::size_t, std::size_t>> askedRange(const HttpRequest& request) {
  const std::optional<std::string> range = request.header("range");
  if (!range || range->rfind("bytes=", 0) != 0) return std::nullopt;
  const std::size_t dash = range->find('-');
  return std::pair{std::stoul(range->substr(6)), std::stoul(range->substr(dash + 1))};
}

std::size_t askedBytes(const HttpRequest& request) {
  const auto range = askedRange(request);
  return range ? range->second + 1 - range->first : 0;
}

class SplitTest : public test::ResumeTest {
 protected:
  Recorder& startSplit(CurlEngine& engine, const std::string& url, int ranges = kRanges,
                       std::int64_t threshold = kThreshold) {
    Download& download = *downloads.emplace_back(engine.makeDownload());
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    TaskParam param = recorder.param(url, programText(save + "/a.mp3"));
    param.folderKey = key;
    param.connectionCount = ranges;
    param.splitThreshold = threshold;
    EXPECT_EQ(download.addTask(param), AddTaskResult::Accepted);
    return recorder;
  }
  Recorder& runSplit(CurlEngine& engine, const std::string& url, int ranges = kRanges) {
    Recorder& recorder = startSplit(engine, url, ranges);
    EXPECT_TRUE(recorder.waitEnded());
    return recorder;
  }
  static std::vector<std::string> retries(const Recorder& recorder) {
    std::vector<std::string> out;
    for (const Recorder::Event& e : recorder.events()) {
      if (e.code == Recorder::kCodeMessage && e.value1 == kMessageRetry) out.push_back(e.text);
    }
    return out;
  }
  void expectSaved(const Recorder& recorder, const std::string& content) {
    EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed);
    EXPECT_TRUE(saved() == content) << "the saved file is not the server's";
    ASSERT_TRUE(recorder.event(kCodeBegun).has_value());
    EXPECT_EQ(recorder.event(kCodeBegun)->value1, std::int64_t(content.size()));
    EXPECT_EQ(recorder.event(kCodeEnded)->value1, std::int64_t(content.size()));
    EXPECT_TRUE(partsIn(save).empty());
    EXPECT_TRUE(recorder.violations().empty());
  }
  void clearSave() {
    downloads.clear();
    std::filesystem::remove_all(save);
    std::filesystem::create_directories(save);
  }
};

// Ranges are asked for together, each piece of the file once, when the
// server serves them and the file is large; otherwise one request.
TEST_F(SplitTest, ALargeFileComesInRangesAtOnceAndAnythingElseOnOneConnection) {
  struct Case {
    const char* name;
    int ranges;
    bool servesRanges;
    std::size_t size;
    bool split;
  };
  const Case cases[] = {
      {"four ranges of a large file", 4, true, kBig, true},
      {"one connection asked for", 1, true, kBig, false},
      {"a server that ignores ranges", 4, false, kBig, false},
      {"a file under the threshold", 4, true, kThreshold - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = bigContent('a').substr(0, c.size);
    std::mutex mutex;
    std::condition_variable arrived;
    int rangeRequests = 0;
    std::atomic<bool> together{true};
    KeepAliveServer server([&](const HttpRequest& request) {
      if (!c.servesRanges) {
        HttpReply reply;
        reply.headers.push_back({"ETag", "\"v1\""});
        reply.body = content;
        return reply;
      }
      if (askedRange(request)) {
        // Each range waits for the others: they arrive together or not at all.
        std::unique_lock lock(mutex);
        ++rangeRequests;
        arrived.notify_all();
        if (!arrived.wait_for(lock, 5s, [&] { return rangeRequests >= c.ranges; })) together = false;
      }
      return serveRange(request, content, "\"v1\"");
    });
    const std::string url = server.url("/a.mp3");
    Recorder& recorder = runSplit(newEngine(), url, c.ranges);
    expectSaved(recorder, content);

    const std::vector<HttpRequest> requests = server.requests();
    std::vector<PartPiece> asked;
    for (const HttpRequest& request : requests) {
      if (const auto range = askedRange(request)) {
        asked.push_back({std::int64_t(range->first), std::int64_t(range->second) + 1, 0});
        EXPECT_EQ(request.header("if-range"), "\"v1\"");
      }
    }
    std::sort(asked.begin(), asked.end(), [](const PartPiece& a, const PartPiece& b) { return a.first < b.first; });
    if (c.split) {
      EXPECT_EQ(requests.size(), std::size_t(c.ranges) + 1) << "the whole file's answer, then the ranges";
      EXPECT_EQ(asked, splitPieces(std::int64_t(c.size), c.ranges));
      EXPECT_TRUE(together) << "the ranges were not asked for at once";
    } else {
      EXPECT_EQ(requests.size(), 1u);
      EXPECT_TRUE(asked.empty());
    }
    clearSave();
  }
}

// A server that says it serves ranges and answers them whole gets the file
// on one connection after its first whole answer to a range, never a mix.
TEST_F(SplitTest, AServerThatAnswersRangesWholeGetsOneConnection) {
  const std::string content = bigContent('a');
  KeepAliveServer server([&](const HttpRequest&) {
    HttpReply reply;
    reply.headers.push_back({"ETag", "\"v1\""});
    reply.headers.push_back({"Accept-Ranges", "bytes"});
    reply.body = content;
    return reply;
  });
  Recorder& recorder = runSplit(newEngine(), server.url("/a.mp3"));
  expectSaved(recorder, content);
  // The first answer, the ranges, then the whole file once more. A range
  // asked before the start-over may reach the server after it, on its own
  // connection, but none is asked after it.
  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_GE(requests.size(), 3u);
  const auto wholeAsks = static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [](const HttpRequest& request) { return !askedRange(request); }));
  EXPECT_EQ(wholeAsks, 2u) << "the first answer and the start-over";
  EXPECT_LE(requests.size() - wholeAsks, std::size_t{kRanges}) << "a range was asked again after the start-over";
  EXPECT_TRUE(askedRange(requests[1]).has_value());
  EXPECT_TRUE(retries(recorder).empty());
}

// A stop, or an engine destroyed mid-transfer, keeps what each range has
// written; the next run asks each range only for its rest, so each byte
// comes from the server once. A file changed on the server meanwhile is
// fetched afresh, never mixed with the kept bytes.
TEST_F(SplitTest, AnInterruptedSplitFileResumesRangeByRangeOrStartsOverWhenChanged) {
  struct Case {
    const char* name;
    bool destroyEngine;
    bool changed;
  };
  const Case cases[] = {
      {"stopped", false, false},
      {"engine destroyed", true, false},
      {"file changed on the server", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = bigContent('a');
    const std::string second = c.changed ? bigContent('z') : first;
    std::atomic<bool> firstRun{true};
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    KeepAliveServer server([&](const HttpRequest& request) {
      if (!firstRun) return serveRange(request, second, c.changed ? "\"v2\"" : "\"v1\"");
      HttpReply reply = serveRange(request, first, "\"v1\"");
      if (askedRange(request)) {
        reply.sendFirst = kHeldPerRange;
        reply.hold = [release] { release.wait_for(test::kWait); };
      }
      return reply;
    });
    const std::string url = server.url("/a.mp3");
    startSplit(newEngine(), url);
    ASSERT_TRUE(
        test::waitUntil([&] { return downloads.back()->doneLength() == std::int64_t(kRanges * kHeldPerRange); }));
    downloads.pop_back();
    if (c.destroyEngine) engines.clear();
    firstRun = false;
    released.set_value();

    const std::optional<PartialFile> kept = partial(url);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->pieces.size(), std::size_t(kRanges));
    EXPECT_EQ(kept->bytes, std::int64_t(kRanges * kHeldPerRange));
    EXPECT_EQ(kept->total, std::int64_t(kBig));
    for (const PartPiece& piece : kept->pieces) EXPECT_EQ(piece.done, std::int64_t(kHeldPerRange));
    EXPECT_FALSE(std::filesystem::exists(save + "/a.mp3"));

    const std::size_t before = server.requests().size();
    Recorder& recorder = runSplit(newEngine(), url);
    expectSaved(recorder, second);
    EXPECT_FALSE(partial(url).has_value());
    const std::vector<HttpRequest> requests = server.requests();
    if (!c.changed) {
      std::size_t sent = kRanges * kHeldPerRange;
      for (std::size_t i = before; i < requests.size(); ++i) {
        ASSERT_TRUE(askedRange(requests[i]).has_value()) << "a resumed split file asks only for ranges";
        EXPECT_EQ(requests[i].header("if-range"), "\"v1\"");
        sent += askedBytes(requests[i]);
      }
      EXPECT_EQ(requests.size() - before, std::size_t(kRanges));
      EXPECT_EQ(sent, kBig) << "each byte once";
    }
    clearSave();
  }
}

// A range answered with 206 for another range than asked puts no byte in
// the part: that range is tried again and says why, the other ranges keep
// theirs, and the file is byte for byte the server's. Each answer's body is
// the bytes its Content-Range names.
TEST_F(SplitTest, A206ForAnotherRangeLandsNoByteOfARangeAtAWrongOffset) {
  const std::string content = bigContent('a');
  const std::vector<PartPiece> pieces = splitPieces(std::int64_t(kBig), kRanges);
  const PartPiece piece = pieces[1];
  const std::size_t from = std::size_t(piece.first);
  const std::size_t last = std::size_t(piece.end - 1);
  const std::string total = std::to_string(kBig);
  const auto bytes = [&](std::size_t a, std::size_t b) { return content.substr(a, b + 1 - a); };
  struct Case {
    const char* name;
    std::string contentRange;  // empty: none
    std::string body;
  };
  const Case cases[] = {
      {"the whole file, labelled as a range", "bytes 0-" + std::to_string(kBig - 1) + "/" + total, content},
      {"a range starting a byte later", "bytes " + std::to_string(from + 1) + "-" + std::to_string(last) + "/" + total,
       bytes(from + 1, last)},
      {"a range ending before the one asked",
       "bytes " + std::to_string(from) + "-" + std::to_string(last - 10) + "/" + total, bytes(from, last - 10)},
      {"a range ending after the one asked",
       "bytes " + std::to_string(from) + "-" + std::to_string(last + 10) + "/" + total, bytes(from, last + 10)},
      {"the range asked, of a file of another length",
       "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" + std::to_string(kBig + 5),
       bytes(from, last)},
      {"no Content-Range at all", "", bytes(from, last)},
  };
  const auto check = [&](const Case& c) {
    std::atomic<bool> answeredWrongly{false};
    KeepAliveServer server([&](const HttpRequest& request) {
      const auto range = askedRange(request);
      if (range && range->first == from && !answeredWrongly.exchange(true)) {
        HttpReply reply;
        reply.status = 206;
        reply.headers.push_back({"ETag", "\"v1\""});
        if (!c.contentRange.empty()) reply.headers.push_back({"Content-Range", c.contentRange});
        reply.body = c.body;
        return reply;
      }
      return serveRange(request, content, "\"v1\"");
    });
    Recorder& recorder = runSplit(newEngine(), server.url("/a.mp3"));
    expectSaved(recorder, content);
    const std::vector<std::string> said = retries(recorder);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("for another range than bytes=" + restOf(piece)), std::string::npos) << said[0];
    std::size_t askedForPiece = 0;
    for (const HttpRequest& request : server.requests()) {
      const auto range = askedRange(request);
      if (range && range->first == from) {
        ++askedForPiece;
        EXPECT_EQ(range->second, last);
      }
    }
    EXPECT_EQ(askedForPiece, 2u) << "the range is asked for again, whole";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
    clearSave();
  }
}

// A range whose connection is reset is tried again from where it stopped;
// the others keep their bytes.
TEST_F(SplitTest, ARangeCutByAResetIsTriedAgainFromWhereItStopped) {
  const std::string content = bigContent('a');
  const PartPiece piece = splitPieces(std::int64_t(kBig), kRanges)[2];
  constexpr std::size_t kBeforeReset = 30000;
  std::atomic<bool> reset{false};
  KeepAliveServer server([&](const HttpRequest& request) {
    HttpReply reply = serveRange(request, content, "\"v1\"");
    const auto range = askedRange(request);
    if (range && std::int64_t(range->first) == piece.first && !reset.exchange(true)) {
      reply.sendFirst = kBeforeReset;
      reply.resetAfterFirst = true;
    }
    return reply;
  });
  Recorder& recorder = runSplit(newEngine(), server.url("/a.mp3"));
  expectSaved(recorder, content);
  EXPECT_EQ(retries(recorder).size(), 1u);
  std::vector<std::size_t> starts;
  for (const HttpRequest& request : server.requests()) {
    if (const auto range = askedRange(request)) starts.push_back(range->first);
  }
  EXPECT_NE(std::find(starts.begin(), starts.end(), std::size_t(piece.first) + kBeforeReset), starts.end())
      << "the retry asks for the rest of the range";
  EXPECT_EQ(starts.size(), std::size_t(kRanges) + 1);
}

// The ranges are transfers of the host like any other: with 同时下载 at 2,
// four ranges never hold more than two connections to it. Counted while
// each range is answered, long after the whole file's first answer, which
// the engine cut short, has closed its connection.
TEST_F(SplitTest, TheRangesKeepToTheHostConnectionLimit) {
  const std::string content = bigContent('a');
  std::atomic<KeepAliveServer*> self{nullptr};
  std::atomic<int> mostOpen{0};
  KeepAliveServer server([&](const HttpRequest& request) {
    if (askedRange(request)) {
      // Long enough that ranges let through together would overlap.
      std::this_thread::sleep_for(100ms);
      const int open = self.load()->openNow();
      int seen = mostOpen.load();
      while (open > seen && !mostOpen.compare_exchange_weak(seen, open)) {
      }
    }
    return serveRange(request, content, "\"v1\"");
  });
  self = &server;
  CurlEngine& engine = newEngine();
  engine.setHostConnectionLimit(2);
  Recorder& recorder = runSplit(engine, server.url("/a.mp3"));
  expectSaved(recorder, content);
  EXPECT_EQ(mostOpen.load(), 2);
  EXPECT_EQ(server.requests().size(), std::size_t(kRanges) + 1);
}

}  // namespace
}  // namespace sfx
