// The engine's download objects running at once: a finished file takes its
// name in the order the tasks were added, whatever order they finish in.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using test::LoopbackServer;
using test::Recorder;
using test::TempDir;

// Holds back the second half of one file until opened.
class Valve {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, test::kWait, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class EngineNameOrder : public ::testing::Test {
 protected:
  EngineNameOrder() {
    server.http().Get("/slow.mp3", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kSlow.size(), "audio/mpeg",
                                    [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset == 0) return sink.write(kSlow.data(), kSlow.size() / 2);
                                      valve.wait();
                                      return sink.write(kSlow.data() + offset, kSlow.size() - offset);
                                    });
    });
    server.http().Get("/fast.mp3", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kFast, "audio/mpeg");
    });
    server.http().Get("/missing.mp3", [this](const httplib::Request&, httplib::Response& response) {
      valve.wait();
      response.status = 404;
    });
    server.start();
  }
  ~EngineNameOrder() override {
    valve.open();
    downloads.clear();  // every task has ended: the recorders may go
  }

  // Starts `path` into `name` on a download object of its own.
  Recorder& start(const std::string& path, const std::string& name) {
    Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
    downloads.push_back(engine.makeDownload());
    EXPECT_EQ(downloads.back()->addTask(recorder.param(server.url(path), programText(dir.file(name)))),
              AddTaskResult::Accepted);
    return recorder;
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const std::string& name : dir.entries()) found[name] = test::readFile(dir.file(name));
    return found;
  }

  static inline const std::string kSlow = std::string(200000, 's');
  static inline const std::string kFast = std::string(1000, 'f');
  TempDir dir;
  Valve valve;
  LoopbackServer server;
  std::vector<std::unique_ptr<Recorder>> recorders;  // outlive the objects, which call them
  CurlEngine engine;
  std::vector<std::unique_ptr<Download>> downloads;
};

TEST_F(EngineNameOrder, ALaterTaskThatFinishesFirstWaitsForTheEarlierOneOfItsName) {
  Recorder& slow = start("/slow.mp3", "t.mp3");
  Recorder& fast = start("/fast.mp3", "t.mp3");
  ASSERT_TRUE(slow.waitBegun());
  // The fast file is complete, but its name is not settled before the slow one's.
  EXPECT_FALSE(fast.waitEnded(std::chrono::milliseconds(300)));
  valve.open();
  ASSERT_TRUE(slow.waitEnded());
  ASSERT_TRUE(fast.waitEnded());
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"t.mp3", kSlow}, {"t(1).mp3", kFast}}));
}

TEST_F(EngineNameOrder, AnEarlierTaskThatFailsLeavesItsNameToTheNext) {
  Recorder& failing = start("/missing.mp3", "t.mp3");
  Recorder& fast = start("/fast.mp3", "t.mp3");
  EXPECT_FALSE(fast.waitEnded(std::chrono::milliseconds(300)));
  valve.open();
  ASSERT_TRUE(failing.waitEnded());
  ASSERT_TRUE(fast.waitEnded());
  EXPECT_EQ(failing.outcome(), TransferOutcome::Failed);
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"t.mp3", kFast}}));
}

TEST_F(EngineNameOrder, NamesThatCannotMeetDoNotWait) {
  Recorder& slow = start("/slow.mp3", "t.mp3");
  Recorder& fast = start("/fast.mp3", "u.mp3");
  ASSERT_TRUE(fast.waitEnded());
  EXPECT_FALSE(slow.event(kCodeEnded).has_value());
  EXPECT_EQ(files().count("u.mp3"), 1u);
  valve.open();
  ASSERT_TRUE(slow.waitEnded());
  EXPECT_EQ(files().count("t.mp3"), 1u);
}

TEST_F(EngineNameOrder, AWaitingTaskStopsWhenItsObjectGoes) {
  start("/slow.mp3", "t.mp3");
  Recorder& fast = start("/fast.mp3", "t.mp3");
  EXPECT_FALSE(fast.waitEnded(std::chrono::milliseconds(300)));
  downloads.pop_back();  // the object of the waiting task
  EXPECT_EQ(fast.outcome(), TransferOutcome::Stopped);
  valve.open();
}

}  // namespace
}  // namespace sfx
