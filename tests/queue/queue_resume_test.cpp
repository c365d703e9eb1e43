// The queue with the real engine and the record: a retry shows 重试 with
// its reason until bytes flow again, a row that keeps failing ends 失败,
// and a batch starts by removing the part files no row will resume while a
// listed row's recorded part is resumed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/curl_engine.h"
#include "platform/file_system.h"
#include "platform/part_file.h"
#include "platform/sqlite_store.h"
#include "queue/queue_controller.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/queue/queue_transfer_fixture.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Cells;
using test::files;
using test::HttpReply;
using test::HttpRequest;
using test::KeepAliveServer;
using test::P;
using test::QueueTransferTest;

class QueueResumeTest : public QueueTransferTest {
 protected:
  void startRecordingEngine(std::chrono::milliseconds retrySecond) {
    store =
        std::make_unique<SqliteStore>(folder + "/../" + std::filesystem::path(folder).filename().string() + ".sqlite",
                                      [](const StoreFailure& failure) { ADD_FAILURE() << failure.detail; });
    state.record = store.get();
    EngineOptions options;
    options.record = store.get();
    options.retrySecond = retrySecond;
    startEngine(std::make_unique<CurlEngine>(options));
  }
  void TearDown() override {
    QueueTransferTest::TearDown();
    if (!store) return;
    const bool made = !store->failure();
    store.reset();  // closed first: Windows removes no open file
    if (made) std::filesystem::remove(pathFromUtf8(recordPath()));
  }
  std::string recordPath() const {
    return folder + "/../" + std::filesystem::path(folder).filename().string() + ".sqlite";
  }

  std::unique_ptr<SqliteStore> store;
};

TEST_F(QueueResumeTest, ARetryReads重试WithItsReasonThen下载OnceBytesFlow) {
  const std::string body = bytesOf(200000, 7);
  std::atomic<int> answered{0};
  KeepAliveServer server([&](const HttpRequest&) {
    HttpReply reply;
    if (answered++ == 0) {
      reply.status = 503;
      return reply;
    }
    reply.body = body;
    reply.sendFirst = body.size() / 2;
    reply.hold = [this] { gate.wait(); };
    return reply;
  });
  startRecordingEngine(300ms);  // the row stays 重试 long enough to be seen
  addRow("r", server.url("/r.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runTimers([this] { return ui.cellText(0, kColumnState) == P("重试"); }));
  EXPECT_EQ(ui.rows[0].progress.reason, (FailureReason{ReasonCode::HttpStatus, 503}));
  ASSERT_TRUE(runTimers([this] { return isDownloading(0); }));
  EXPECT_EQ(ui.rows[0].progress.reason, FailureReason{});
  gate.open();
  ASSERT_TRUE(runBatch());
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(savedFiles(), files({{"r.mp3", body}}));
  EXPECT_EQ(ui.rowFilePath(0), programText(folder + "/r.mp3")) << "for 打开文件";
}

TEST_F(QueueResumeTest, ARowThatKeepsFailingEnds失败AfterThreeRetries) {
  KeepAliveServer server([](const HttpRequest&) {
    HttpReply reply;
    reply.status = 503;
    return reply;
  });
  startRecordingEngine(1ms);
  addRow("r", server.url("/r.mp3"));
  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  expectEndMessageOnly(1);
  EXPECT_EQ(ui.cellText(0, kColumnState), P("失败"));
  EXPECT_EQ(ui.rows[0].progress.reason, (FailureReason{ReasonCode::HttpStatus, 503}));
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_TRUE(savedFiles().empty());
}

// A leftover of a killed run goes; a part another instance holds stays; a
// listed row's recorded part stays and is resumed with the rest only.
TEST_F(QueueResumeTest, ABatchRemovesStalePartsAndResumesAListedRowsPart) {
  const std::string body = bytesOf(90000, 8);
  KeepAliveServer server([&](const HttpRequest& request) { return test::serveRange(request, body, "\"e1\""); });
  startRecordingEngine(1ms);
  test::writeFile(folder + "/.sfx-left00.part", "left");
  test::writeFile(folder + "/.sfx-used00.part", "used");
  test::writeFile(folder + "/.sfx-half00.part", body.substr(0, 30000));
  PartFile used;  // held as a transfer of another instance holds its part
  ASSERT_EQ(used.reopen(folder + "/used.mp3", ".sfx-used00.part", 4).error, FileError::Ok);
  const std::string url = server.url("/half.mp3");
  store->notePartial(url, folderKey(state.savePath), {".sfx-half00.part", "half.mp3", 30000, 90000, "\"e1\"", ""});
  addRow("half", url);

  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")})) << ui.rows[0].toolTip;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("range"), "bytes=30000-");
  used.keep();  // let go first: Windows lets no one read a locked part
  EXPECT_EQ(savedFiles(), files({{"half.mp3", body}, {".sfx-used00.part", "used"}}));
}

// The engine reports the whole file's length when it resumes, and counts
// the bytes from the file's start: the row reads how much of the file is
// there, not how much of the rest.
TEST_F(QueueResumeTest, AResumedRowShowsThePercentageOfTheWholeFile) {
  const std::string body = bytesOf(90000, 9);
  KeepAliveServer server([&](const HttpRequest& request) {
    HttpReply reply = test::serveRange(request, body, "\"e2\"");
    reply.sendFirst = 15000;
    reply.hold = [this] { gate.wait(); };
    return reply;
  });
  startRecordingEngine(1ms);
  test::writeFile(folder + "/.sfx-part00.part", body.substr(0, 30000));
  const std::string url = server.url("/part.mp3");
  store->notePartial(url, folderKey(state.savePath), {".sfx-part00.part", "part.mp3", 30000, 90000, "\"e2\"", ""});
  addRow("part", url);

  controller->onDownloadClick();
  ASSERT_TRUE(runTimers([this] { return ui.cellText(0, kColumnProgress) == "50.00%"; })) << cells(0)[0];
  EXPECT_TRUE(isDownloading(0));
  gate.open();
  ASSERT_TRUE(runBatch());
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")})) << ui.rows[0].toolTip;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("range"), "bytes=30000-");
  EXPECT_EQ(savedFiles(), files({{"part.mp3", body}}));
}

}  // namespace
}  // namespace sfx
