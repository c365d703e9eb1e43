// One engine's connections: files of all its download objects and pages
// fetched through its pool reuse kept connections, never more than the host
// limit are open to one server at once, and a stop reaches a transfer that
// waits for its turn at the gate.
#include "engine/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/curl_engine.h"
#include "engine/http_get.h"
#include "engine/page_fetch.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequest;
using test::KeepAliveServer;
using test::Recorder;
using test::TempDir;

// Runs tasks on the download objects of one engine and waits for their ends.
class PoolTest : public ::testing::Test {
 protected:
  ~PoolTest() override { downloads.clear(); }

  Recorder& start(Download& download, const std::string& url, const std::string& name) {
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    EXPECT_EQ(download.addTask(recorder.param(url, programText(dir.file(name)))), AddTaskResult::Accepted);
    return recorder;
  }
  Download& newDownload() { return *downloads.emplace_back(engine.makeDownload()); }

  TempDir dir;
  CurlEngine engine;
  std::vector<std::unique_ptr<Recorder>> recorders;  // outlive the downloads, which call them
  std::vector<std::unique_ptr<Download>> downloads;
};

TEST(OriginOf, NamesSchemeHostAndPortWhateverTheCaseAndPath) {
  EXPECT_EQ(originOf("http://Example.COM/a.mp3"), "http://example.com:80");
  EXPECT_EQ(originOf("HTTPS://example.com:8443/x?y"), "https://example.com:8443");
  EXPECT_NE(originOf("http://example.com/a"), originOf("https://example.com/a"));
  EXPECT_NE(originOf("http://example.com:81/a"), originOf("http://example.com/a"));
}

TEST_F(PoolTest, FilesOfDifferentObjectsAndPagesShareOneKeptConnection) {
  const std::string file = test::bytesOf(50000, 1);
  KeepAliveServer server([&](const HttpRequest& request) {
    HttpReply reply;
    reply.body = request.path == "/page.html" ? "<html>page</html>" : file;
    return reply;
  });
  for (int i = 0; i < 3; ++i) {
    Recorder& recorder = start(newDownload(), server.url("/f.mp3"), "f" + std::to_string(i) + ".mp3");
    ASSERT_TRUE(recorder.waitEnded());
    EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed);
  }
  for (int i = 0; i < 2; ++i) {
    const FetchResult page = httpGet(server.url("/page.html"), {}, &engine.connections());
    EXPECT_EQ(page.error, FetchError::Ok);
    EXPECT_EQ(page.body, "<html>page</html>");
  }
  EXPECT_EQ(test::readFile(dir.file("f2.mp3")), file);
  EXPECT_EQ(server.requests().size(), 5u);
  EXPECT_EQ(server.accepted(), 1) << "every transfer after the first reuses the kept connection";
}

TEST(PagePool, PagesWithoutAPoolOpenAConnectionEachWithOneTheyShareOne) {
  KeepAliveServer server([](const HttpRequest&) {
    HttpReply reply;
    reply.body = "ok";
    return reply;
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(httpGet(server.url("/p")).body, "ok");
  EXPECT_EQ(server.accepted(), 3);
  ConnectionPool pool;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fetchPageText(server.url("/p"), {}, &pool), "ok");
  EXPECT_EQ(server.accepted(), 4);
  const std::vector<HttpRequest> requests = server.requests();
  EXPECT_EQ(requests.back().header("accept"), "*/*");
  EXPECT_TRUE(requests.back().header("user-agent").has_value());
}

// Six files on six objects and four pages at once, each answer held for a
// moment so that they overlap: the server never sees more connections open
// than the limit, and every transfer still ends whole.
TEST_F(PoolTest, TheHostLimitHoldsForFilesAndPagesTogether) {
  for (const int limit : {1, 3}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const std::string file = test::bytesOf(20000, 2);
    KeepAliveServer server([&](const HttpRequest&) {
      HttpReply reply;
      reply.body = file;
      reply.sendFirst = 100;
      reply.hold = [] { std::this_thread::sleep_for(50ms); };
      return reply;
    });
    engine.setHostConnectionLimit(limit);
    std::vector<Recorder*> started;
    for (int i = 0; i < 6; ++i) {
      started.push_back(&start(newDownload(), server.url("/f"), "l" + std::to_string(limit) + "-" + std::to_string(i)));
    }
    std::vector<std::future<FetchResult>> pages;
    for (int i = 0; i < 4; ++i) {
      pages.push_back(
          std::async(std::launch::async, [&] { return httpGet(server.url("/p"), {}, &engine.connections()); }));
    }
    for (auto& page : pages) EXPECT_EQ(page.get().body, file);
    for (Recorder* recorder : started) {
      ASSERT_TRUE(recorder->waitEnded());
      EXPECT_EQ(recorder->outcome(), TransferOutcome::Completed);
    }
    EXPECT_LE(server.mostOpen(), limit);
    EXPECT_EQ(server.requests().size(), 10u);
    downloads.clear();
  }
}

// Time spent waiting at the gate (for a place, or for a site's pause between
// requests) is no silence of the server: a page let in after waiting longer
// than its idle time-out is fetched whole.
TEST_F(PoolTest, APagesWaitAtTheGateIsNotTheServersSilence) {
  KeepAliveServer server([](const HttpRequest&) {
    std::this_thread::sleep_for(50ms);  // the answer comes after the loop's first check
    HttpReply reply;
    reply.body = "page";
    return reply;
  });
  engine.useSiteProfile(SiteProfile{.host = "127.0.0.1", .pace = {.maxAtOnce = 0, .pauseMs = 600}});
  FetchLimits limits;
  limits.idleTimeout = 300ms;
  for (const char* page : {"first", "second, after the pause"}) {
    SCOPED_TRACE(page);
    const FetchResult fetched = httpGet(server.url("/p"), limits, &engine.connections());
    EXPECT_EQ(fetched.error, FetchError::Ok) << fetched.detail;
    EXPECT_EQ(fetched.body, "page");
  }
}

// The one place at the server's gate taken by a download whose answer is
// held until the test lets it go.
class GateTest : public PoolTest {
 protected:
  void SetUp() override {
    engine.setHostConnectionLimit(1);
    holder = &start(newDownload(), server.url("/held"), "held.mp3");
    ASSERT_TRUE(holder->waitBegun());
  }
  ~GateTest() override {
    if (!released_) release_.set_value();
  }

  // Lets the held download finish; it completes whatever waited behind it.
  void releaseHolder() {
    released_ = true;
    release_.set_value();
    ASSERT_TRUE(holder->waitEnded());
    EXPECT_EQ(holder->outcome(), TransferOutcome::Completed);
  }

 private:
  std::promise<void> release_;
  bool released_ = false;

 protected:
  KeepAliveServer server{[held = release_.get_future().share()](const HttpRequest&) {
    HttpReply reply;
    reply.body = test::bytesOf(5000, 3);
    reply.sendFirst = 10;
    reply.hold = [held] { held.wait_for(test::kWait); };
    return reply;
  }};
  Recorder* holder = nullptr;
};

// The next download waits at the gate; destroying its object (a stop) ends
// it at once, long before the place would free, and it never reaches the server.
TEST_F(GateTest, AStopEndsATransferWaitingAtTheGate) {
  Recorder& waiter = start(newDownload(), server.url("/waits"), "waits.mp3");
  std::this_thread::sleep_for(100ms);  // time enough to reach the gate
  EXPECT_FALSE(waiter.event(kCodeEnded).has_value());

  const auto stopAt = test::Clock::now();
  downloads.pop_back();
  EXPECT_LT(test::Clock::now() - stopAt, 1s);
  EXPECT_EQ(waiter.outcome(), TransferOutcome::Stopped);
  EXPECT_EQ(server.requests().size(), 1u);
  releaseHolder();
}

// A page waiting at the gate behind the held download (a harvest stopped
// while the batch holds every connection) ends at once on its stop, unsent.
TEST_F(GateTest, AStopEndsAPageWaitingAtTheGate) {
  TransferControl stop;
  FetchLimits limits;
  limits.stop = &stop;
  std::future<FetchResult> page =
      std::async(std::launch::async, [&] { return httpGet(server.url("/page"), limits, &engine.connections()); });
  EXPECT_EQ(page.wait_for(100ms), std::future_status::timeout) << "the page waits for the held place";

  const auto stopAt = test::Clock::now();
  stop.requestStop();
  ASSERT_EQ(page.wait_for(1s), std::future_status::ready) << "the stop did not reach the gate";
  EXPECT_LT(test::Clock::now() - stopAt, 1s);
  EXPECT_EQ(page.get().error, FetchError::Stopped);
  EXPECT_EQ(server.requests().size(), 1u);
  releaseHolder();
}

}  // namespace
}  // namespace sfx
