// The engine when the disk fills up while a file is written. Linux only: the
// full disk is a file-size limit set in a forked child
// (tests/support/file_size_limit.h), and Windows has neither fork nor a limit
// on the size of a process's files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/curl_download.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Engine;

// Far below the file, far above anything else the child writes.
constexpr rlim_t kFileSizeLimit = 64 * 1024;
// The whole child: a server, two tasks, the checks.
constexpr auto kChildWait = 60s;

// The disk fills up during the download: the write fails, the task ends as
// Failed with the system's reason and the temporary file is removed.
TEST_F(Engine, WriteErrorEndsTheTaskAndRemovesTheFile) {
  const auto check = [this] {
    const std::string data = bytesOf(256 * 1024);
    test::LoopbackServer server;
    server.http().Get("/fixed.mp3", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(data, "application/octet-stream");
    });
    server.http().Get("/chunked.mp3", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= data.size()) {
          sink.done();
          return true;
        }
        return sink.write(data.data() + offset, std::min<std::size_t>(16384, data.size() - offset));
      });
    });
    server.start();

    struct Case {
      const char* name;
      const char* path;
      bool begun;          // a known length fails at once, before kCodeBegun
      std::string failed;  // what the reason says failed
    };
    const Case cases[] = {{"length announced", "/fixed.mp3", false, "cannot give its length to"},
                          {"length unknown", "/chunked.mp3", true, "cannot write"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(download(server.url(c.path), "a.mp3"));
      expectFailedCleanly();
      EXPECT_EQ(recorder().event(kCodeBegun).has_value(), c.begun);
      const std::string reason = recorder().errors().at(0);
      EXPECT_EQ(reason.rfind("file error: " + c.failed + " " + dir.file(".sfx-"), 0), 0u) << reason;
      EXPECT_NE(reason.find(".part: File too large"), std::string::npos) << reason;
    }
    stopAndCheckCalls();
  };
  EXPECT_TRUE(test::passesWithFileSizeLimit(kFileSizeLimit, check, kChildWait)) << "the child's failures are above";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "nothing left once the child has ended";
}

}  // namespace
}  // namespace sfx
