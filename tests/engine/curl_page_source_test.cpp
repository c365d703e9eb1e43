#include "engine/curl_page_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/encoding.h"
#include "tests/engine/raw_server.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/loopback_server.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far under the page fetch's own 60 s idle time-out, far over the second or
// so libcurl may take to look at the stop flag on a loaded machine: a fetch
// that ends within it was stopped, not timed out.
constexpr auto kStopBound = 10s;
constexpr auto kAnswerWait = 10s;

// What the `done` calls of a test received, by page, and on which threads.
class Answers {
 public:
  PageDone doneFor(const std::string& name) {
    return [this, name](std::string page) {
      std::lock_guard lock(mutex_);
      pages_[name] = std::move(page);
      threads_.insert(std::this_thread::get_id());
    };
  }
  std::map<std::string, std::string> pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  bool waitFor(std::size_t count) {
    const auto deadline = Clock::now() + kAnswerWait;
    while (pages().size() < count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::set<std::thread::id> threads_;
};

// Waits until the silent server has taken `count` requests.
bool waitForRequests(test::RawServer& server, std::size_t count) {
  const auto deadline = Clock::now() + kAnswerWait;
  while (server.requests().size() < count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(CurlPageSource, FetchesSeveralPagesAtOnceAndAnswersEachOnAThreadOfItsOwn) {
  test::LoopbackServer server;
  server.http().Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("第" + request.matches[1].str() + "页", "text/html; charset=utf-8");
  });
  server.start();

  Answers answers;
  {
    CurlPageSource source;
    for (const char* page : {"1", "2", "3", "4"})
      (void)source.fetchPage(programText(server.url(std::string("/page/") + page)), answers.doneFor(page));
    (void)source.fetchPage("", answers.doneFor("bad URL"));
    ASSERT_TRUE(answers.waitFor(5));
  }
  const std::map<std::string, std::string> expected = {{"1", programText("第1页")},
                                                       {"2", programText("第2页")},
                                                       {"3", programText("第3页")},
                                                       {"4", programText("第4页")},
                                                       {"bad URL", ""}};
  EXPECT_EQ(answers.pages(), expected);
  EXPECT_EQ(answers.threads().count(std::this_thread::get_id()), 0u);
}

TEST(CurlPageSource, CancelEndsAStalledFetchAtOnceAndItsAnswerNeverComes) {
  test::RawServer server(test::neverAnswers());
  Answers answers;
  const auto start = Clock::now();
  {
    CurlPageSource source;  // the program's limits: 60 s before a silent server counts as dead
    const PageFetchId id = source.fetchPage(programText(server.url("/slow.html")), answers.doneFor("slow"));
    ASSERT_TRUE(waitForRequests(server, 1));
    source.cancelPage(id);
    source.cancelPage(id);  // a second time, or an unknown id, is no fault
    source.cancelPage(id + 100);
  }  // the destructor waits for the fetch's thread
  EXPECT_LT(Clock::now() - start, kStopBound);
  EXPECT_TRUE(answers.pages().empty());
}

TEST(CurlPageSource, DestructionStopsEveryFetchInFlight) {
  // The server takes one connection at a time: the others wait in its
  // backlog, their requests sent, as silent as the first.
  test::RawServer server(test::neverAnswers());
  Answers answers;
  const auto start = Clock::now();
  {
    CurlPageSource source;
    for (const char* page : {"1", "2", "3"})
      (void)source.fetchPage(programText(server.url(std::string("/p") + page)), answers.doneFor(page));
    ASSERT_TRUE(waitForRequests(server, 1));
  }
  EXPECT_LT(Clock::now() - start, kStopBound);
  EXPECT_TRUE(answers.pages().empty());
}

TEST(CurlPageSource, CancelWaitsForAnAnswerThatIsRunning) {
  test::RawServer server(test::sendsAndCloses("HTTP/1.0 200 OK\r\n\r\npage"));
  CurlPageSource source;
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> doneReturned{false};
  const PageFetchId id = source.fetchPage(programText(server.url("/p")), [&](std::string) {
    entered.set_value();
    release.get_future().wait();
    doneReturned = true;
  });
  ASSERT_EQ(entered.get_future().wait_for(kAnswerWait), std::future_status::ready);

  std::atomic<bool> cancelReturned{false};
  std::thread canceller([&] {
    source.cancelPage(id);
    cancelReturned = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(cancelReturned) << "cancelPage returned while the answer was still running";
  release.set_value();
  canceller.join();
  EXPECT_TRUE(doneReturned);
}

}  // namespace
}  // namespace sfx
