// The queue controller with the real engine against servers on 127.0.0.1:
// whole batches from the Download click to the end message, with the files
// they leave in the save folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "engine/curl_download.h"
#include "queue/queue_controller.h"
#include "tests/queue/queue_transfer_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Cells;
using test::files;
using test::LoopbackServer;
using test::P;
using test::QueueTransferTest;

TEST_F(QueueTransferTest, ThreeFilesInTurn) {
  // The one-byte wind body puts the smallest non-empty transfer between two larger ones, so a row
  // that finishes almost at once must still be marked done and saved whole.
  const std::string rain = bytesOf(300000, 1), wind = bytesOf(1, 2), thunder = bytesOf(70000, 3);
  LoopbackServer& server = httpServer();
  serve(server, "/a/rain.mp3", rain);
  serve(server, "/b/wind.wav", wind);
  serve(server, "/c/thunder.mp3", thunder);
  server.start();
  startEngine();
  addRow(P("雨声"), server.url("/a/rain.mp3"));
  addRow(P("风声"), server.url("/b/wind.wav?x=1"));
  addRow(P("雷声"), server.url("/c/thunder.mp3#t"));

  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  expectEndMessageOnly();
  // The three cells are progress, rate and state. A finished row reads 100% with "-" in the rate
  // cell.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(cells(row), (Cells{"100%", "-", P("完成")})) << row;
  EXPECT_EQ(savedFiles(), files({{"雨声.mp3", rain}, {"风声.wav", wind}, {"雷声.mp3", thunder}}));
}

TEST_F(QueueTransferTest, ProgressOfTheRunningRow) {
  const std::string body = bytesOf(200000, 4);
  LoopbackServer& server = httpServer();
  serveHeldBack(server, "/slow.mp3", body);
  server.start();
  startEngine();
  addRow("slow", server.url("/slow.mp3"));

  controller->onDownloadClick();
  // With a 200000-byte body, 50.00% means half the bytes have arrived while the held-back route is
  // still closed. The test waits for that before checking the running row's cells.
  ASSERT_TRUE(runTimers([this] { return ui.cellText(0, kColumnProgress) == "50.00%"; })) << cells(0)[0];
  EXPECT_TRUE(isDownloading(0));
  const std::string rate = ui.cellText(0, kColumnRate);
  // The rate text can carry a trailing space, so both endings are accepted. Only the "B/S" unit is
  // checked, whatever comes before it.
  EXPECT_TRUE(rate.ends_with("B/S") || rate.ends_with("B/S ")) << rate;
  EXPECT_EQ(ui.selectedRow, 0);
  // While the row is running, the progress timer ticks every 1000 ms.
  EXPECT_EQ(period(TimerId::Progress), 1000);

  // Opening the gate lets the rest of the body through, so the batch can finish and the file can
  // be compared byte for byte.
  gate.open();
  ASSERT_TRUE(runBatch());
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(savedFiles(), files({{"slow.mp3", body}}));
}

TEST_F(QueueTransferTest, FailedRowBetweenTwoGoodOnes) {
  const std::string first = bytesOf(5000, 5), last = bytesOf(6000, 6);
  LoopbackServer& server = httpServer();
  serve(server, "/first.mp3", first);
  serve(server, "/last.mp3", last);
  server.start();
  startEngine();
  addRow("first", server.url("/first.mp3"));
  // A 404 fails only this row. The reason keeps the status code, and the batch still goes on to
  // the third row.
  addRow("missing", server.url("/missing.mp3"));  // 404
  addRow("last", server.url("/last.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  // The argument equals the number of failed rows, 1 here and 3 in the next test.
  expectEndMessageOnly(1);
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(cells(1), (Cells{"-", "-", P("失败")}));
  EXPECT_EQ(ui.rows[1].progress.reason, (FailureReason{ReasonCode::HttpStatus, 404}));
  EXPECT_EQ(cells(2), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(savedFiles(), files({{"first.mp3", first}, {"last.mp3", last}}));
}

TEST_F(QueueTransferTest, RefusedRowsFailAtOnce) {
  const std::string body = bytesOf(1000, 8);
  LoopbackServer& server = httpServer();
  serve(server, "/ok.mp3", body);
  server.start();
  startEngine();
  // The first three URLs are empty, have no host, and use an unknown scheme. Each fails without
  // stopping the good row after them.
  addRow("empty", "");
  addRow("no host", "http:///x.mp3");
  addRow("unknown scheme", "gopher://127.0.0.1/x.mp3");
  addRow("ok", server.url("/ok.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  expectEndMessageOnly(3);
  // libcurl reads "http:///x.mp3" as host "x.mp3": the engine takes it, and no server has that name.
  const ReasonCode expected[] = {ReasonCode::UnusableUrl, ReasonCode::HostNotFound, ReasonCode::UnusableUrl};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(cells(row), (Cells{"-", "-", P("失败")})) << row;
    EXPECT_EQ(ui.rows[row].progress.reason.code, expected[row]) << row;
  }
  EXPECT_EQ(cells(3), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(savedFiles(), files({{"ok.mp3", body}}));
}

TEST_F(QueueTransferTest, SameTitleTwiceKeepsBothFiles) {
  const std::string a = bytesOf(3000, 9), b = bytesOf(4000, 10);
  LoopbackServer& server = httpServer();
  serve(server, "/a.mp3", a);
  serve(server, "/b.mp3", b);
  server.start();
  startEngine();
  addRow("t", server.url("/a.mp3"));
  addRow("t", server.url("/b.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(cells(1), (Cells{"100%", "-", P("完成")}));
  // A second row with the same title gets "(1)" before the extension rather than overwriting the
  // first file.
  EXPECT_EQ(savedFiles(), files({{"t.mp3", a}, {"t(1).mp3", b}}));
}

TEST_F(QueueTransferTest, ClearingTheListEndsTheBatch) {
  const std::string slow = bytesOf(100000, 11);
  LoopbackServer& server = httpServer();
  serveHeldBack(server, "/slow.mp3", slow);
  serve(server, "/b.mp3", "b");
  serve(server, "/c.mp3", "c");
  server.start();
  startEngine();
  ui.concurrency = 1;  // b and c wait behind the slow file
  addRow("slow", server.url("/slow.mp3"));
  addRow("b", server.url("/b.mp3"));
  addRow("c", server.url("/c.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runTimers([this] { return isDownloading(0); }));
  // The whole list is deleted while the slow row is running. That transfer still completes and is
  // saved, rows b and c are never requested, and the end message is still shown.
  ui.deleteAllRows();
  gate.open();
  ASSERT_TRUE(runBatch());
  expectEndMessageOnly();
  EXPECT_EQ(hits.at("/b.mp3"), 0);
  EXPECT_EQ(hits.at("/c.mp3"), 0);
  EXPECT_EQ(savedFiles(), files({{"slow.mp3", slow}}));
}

// The running row is part of the new batch: it is not fetched a second time.
// 停止 ends a transfer that is held up at once, leaves no file under its
// name and starts no other row; a new click fetches the list whole.
TEST_F(QueueTransferTest, StopDuringATransferThenDownloadAgain) {
  const std::string slow = bytesOf(100000, 12), b = bytesOf(2000, 13);
  LoopbackServer& server = httpServer();
  serveHeldBack(server, "/slow.mp3", slow);
  serve(server, "/b.mp3", b);
  server.start();
  startEngine();
  ui.concurrency = 1;
  addRow("slow", server.url("/slow.mp3"));
  addRow("b", server.url("/b.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runTimers([this] { return isDownloading(0); }));
  // A second click while a row is running acts as the stop that the comment above describes.
  controller->onDownloadClick();
  ASSERT_TRUE(runTimers([this] { return ui.cellText(0, kColumnState) == P("已停止"); }));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(hits.at("/b.mp3"), 0);
  // The stopped partial transfer leaves nothing in the save folder.
  EXPECT_TRUE(savedFiles().empty());

  // The gate is opened before the new click, so the fresh fetch of the slow file runs to the end.
  gate.open();
  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  expectEndMessageOnly();
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(cells(1), (Cells{"100%", "-", P("完成")}));
  // The slow file is saved under its plain name with no "(1)", which shows the stopped attempt
  // left nothing to clash with.
  EXPECT_EQ(savedFiles(), files({{"slow.mp3", slow}, {"b.mp3", b}}));
}

TEST_F(QueueTransferTest, RowsAddedDuringATransferAreNotPartOfIt) {
  const std::string slow = bytesOf(100000, 14);
  LoopbackServer& server = httpServer();
  serveHeldBack(server, "/slow.mp3", slow);
  serve(server, "/added.mp3", "added");
  server.start();
  startEngine();
  addRow("slow", server.url("/slow.mp3"));

  controller->onDownloadClick();
  ASSERT_TRUE(runTimers([this] { return isDownloading(0); }));
  // This row is added after the batch has started. The test then waits until the running row
  // reaches 50.00%, giving the controller time to pick it up if it wrongly would.
  const int added = addRow("added", server.url("/added.mp3"));
  ASSERT_TRUE(runTimers([this] { return ui.cellText(0, kColumnProgress) == "50.00%"; }));
  gate.open();
  ASSERT_TRUE(runBatch());
  expectEndMessageOnly();
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  // The added row keeps empty cells and its URL is never requested.
  EXPECT_EQ(cells(added), (Cells{"", "", ""}));
  EXPECT_EQ(hits.at("/added.mp3"), 0);
}

TEST_F(QueueTransferTest, CheckPeriodZeroStartsNothingAndSaysSo) {
  LoopbackServer& server = httpServer();
  serve(server, "/a.mp3", "a");
  server.start();
  startEngine();
  addRow("a", server.url("/a.mp3"));
  // A check period of "0" is refused at the click, before any row starts.
  ui.edits[EditBox::CheckPeriod] = "0";

  controller->onDownloadClick();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("检测周期须为大于0的整数（毫秒），请修改后再下载！"));
  // The call must return false: within 300 ms there is neither a request nor a second message.
  EXPECT_FALSE(runTimers([this] { return hits.at("/a.mp3") > 0 || ui.messages.size() > 1; }, 300ms));
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));
  EXPECT_TRUE(savedFiles().empty());
}

TEST_F(QueueTransferTest, SaveFolderThatCannotBeCreated) {
  LoopbackServer& server = httpServer();
  serve(server, "/a.mp3", "a");
  server.start();
  startEngine();
  addRow("a", server.url("/a.mp3"));
  // A plain file where the path expects a folder makes creating savePath fail.
  std::ofstream(folder + "/plain-file") << "x";
  state.savePath = folder + "/plain-file/sounds/";

  controller->onDownloadClick();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            P("无法创建保存目录：") + state.savePath + "\n" + P("路径中有一段不是目录 (Not a directory)"));
  EXPECT_EQ(ui.messages[0].flags, kIconError);
  // For 500 ms after the refusal, the server sees no request.
  EXPECT_FALSE(runTimers([this] { return hits.at("/a.mp3") > 0; }, 500ms));
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));
}

}  // namespace
}  // namespace sfx
