// The queue controller with the real engine when the disk fills up while a
// file is written. Linux only: the full disk is a file-size limit set in a
// forked child (tests/support/file_size_limit.h), and Windows has neither
// fork nor a limit on the size of a process's files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/engine/raw_server.h"
#include "tests/queue/queue_hostile_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Cells;
using test::files;
using test::P;
using test::QueueHostileTest;
using test::RawServer;

// Far below the bad file, far above the good ones.
constexpr rlim_t kFileSizeLimit = 64 * 1024;
// The whole child: servers, the batch, the checks.
constexpr auto kChildWait = 60s;

// The disk fills up while the bad file is written: its row fails with the
// write error, its temporary file is removed, the next row is fetched.
TEST_F(QueueHostileTest, AFullDiskFailsTheRowAndRemovesItsFile) {
  const std::string big = bytesOf(256 * 1024, 25);
  const auto check = [&] {
    serveNeighbours();
    RawServer server(test::streams(big, big.size(), true));  // no length: the file grows until the write fails
    startEngine();
    listAround(server.url("/big.mp3"));
    controller->onDownloadClick();
    ASSERT_TRUE(runBatch());
    expectEndMessageOnly(1);
    EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
    EXPECT_EQ(ui.cellText(1, kColumnState), P("失败"));
    // Told in the program's words, with the system's own for whoever reports a fault.
    const FailureReason& reason = ui.rows[1].progress.reason;
    EXPECT_EQ(reason.code, ReasonCode::FileTooLarge);
    EXPECT_EQ(reason.detail.rfind(saveFolder, 0), 0u) << reason.detail;
    EXPECT_TRUE(reason.detail.ends_with(".part: File too large")) << reason.detail;
    EXPECT_EQ(ui.reasonText(reason), P("文件超过了系统允许的大小 (") + reason.detail + ")");
    EXPECT_EQ(cells(2), (Cells{"100%", "-", P("完成")}));
    // Every thread of the child ends before the child does.
    stopQueue();
    stopServers();
  };
  EXPECT_TRUE(test::passesWithFileSizeLimit(kFileSizeLimit, check, kChildWait)) << "the child's failures are above";
  EXPECT_EQ(filesInSaveFolder(), files({{"before.mp3", before}, {"after.mp3", after}}))
      << "the files, and no temporary one";
  expectOnlyTheSaveFolder();
}

}  // namespace
}  // namespace sfx
