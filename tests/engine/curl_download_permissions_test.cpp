// The engine with a save folder the user may not write. Linux only: the
// folder is made read-only with its permission bits, which Windows folders
// do not have (their access lists are not something std::filesystem sets).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/curl_download.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/loopback_server.h"

namespace sfx {
namespace {

using test::Engine;

TEST_F(Engine, UnwritableFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not bind";
  test::LoopbackServer server;
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("data", "application/octet-stream");
  });
  server.start();
  const std::string locked = dir.file("locked");
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ASSERT_TRUE(download(server.url("/a.mp3"), "locked/a.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed);
  ASSERT_EQ(recorder().errors().size(), 1u);
  EXPECT_NE(recorder().errors()[0].find("Permission denied"), std::string::npos) << recorder().errors()[0];
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  engine.reset();
}

}  // namespace
}  // namespace sfx
