// The queue controller against a scripted engine: what each click, tick and
// report does, in the orders the real engine can produce, with one transfer
// at a time and with several.
#include "queue/queue_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "tests/queue/fake_download.h"
#include "tests/queue/fake_record.h"
#include "tests/queue/queue_fixture.h"

namespace sfx {
namespace {

using test::Cells;
using test::FakeDownload;
using test::FakeEngine;
using test::P;

class QueueControllerTest : public test::QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    start(engine);
  }

  // Accepted task `i` has begun, announcing a file of `length` bytes (-1: none).
  void begin(std::size_t i, std::int64_t length) {
    engine.sendState(i, kCodeBegun, length);
    ui.pump();
  }

  void end(std::size_t i, TransferOutcome outcome) {
    engine.sendState(i, kCodeEnded, 0, static_cast<std::int64_t>(outcome));
    ui.pump();
  }

  void fail(std::size_t i, const FailureReason& reason) {
    engine.sendReason(i, reason, kMessageError);
    end(i, TransferOutcome::Failed);
  }

  void addRows(int count) {
    for (int i = 0; i < count; ++i) addRow("t" + std::to_string(i), "http://h/" + std::to_string(i) + ".mp3");
  }
  static std::vector<std::string> urls(int first, int last) {
    std::vector<std::string> result;
    for (int i = first; i <= last; ++i) result.push_back("http://h/" + std::to_string(i) + ".mp3");
    return result;
  }

  FakeEngine engine;  // outlives the queue: the fixture releases it in TearDown
};

TEST_F(QueueControllerTest, ClickWithoutRowsWarnsAndLeavesTheTimers) {
  controller->onDownloadClick();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("当前没有选择可下载文件！"));
  EXPECT_EQ(ui.messages[0].flags, kIconWarning);
  EXPECT_EQ(ui.messages[0].title, P("提醒"));
  EXPECT_TRUE(ui.timerPeriods.empty());
}

TEST_F(QueueControllerTest, FolderThatCannotBeCreatedStartsNothingAndSaysWhy) {
  addRow("t", "http://h/a.mp3");
  std::ofstream(folder + "/file") << "x";
  const struct {
    const char* name;
    std::string savePath;
    std::string reason;
  } cases[] = {
      {"under a file", folder + "/file/" + P("音效") + "/", P("路径中有一段不是目录 (Not a directory)")},
      {"empty", "", P("没有填写保存路径")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    state.savePath = c.savePath;
    controller->onDownloadClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, P("无法创建保存目录：") + c.savePath + "\n" + c.reason);
    EXPECT_EQ(ui.messages[0].flags, kIconError);
    EXPECT_EQ(ui.messages[0].title, std::nullopt);
    EXPECT_TRUE(ui.timerPeriods.empty());
    controller->onDispatchTick();
    EXPECT_TRUE(engine.tasks.empty());
  }
}

TEST_F(QueueControllerTest, MissingFolderIsCreatedWithItsParents) {
  addRow("t", "http://h/a.mp3");
  state.savePath = folder + "/" + P("新的") + "/sounds";
  controller->onDownloadClick();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(folder + "/新的/sounds")));
  EXPECT_EQ(period(TimerId::Dispatch), 200);
}

// A period that is not a positive number would leave the dispatch timer
// stopped and the batch silently never started: it is refused with a
// message before anything is made on disk.
TEST_F(QueueControllerTest, CheckPeriodSetsTheDispatchTimer) {
  struct Case {
    const char* name;
    std::string text;
    int expected;  // 0: refused
  };
  const Case cases[] = {
      {"default", "200", 200},
      {"leading blank and unit", " 300ms", 300},
      {"full-width digits", P("１２"), 12},
      {"zero", "0", 0},
      {"negative", "-5", 0},
      {"empty", "", 0},
      {"not a number", "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stopQueue();
    engine.tasks.clear();
    ui.messages.clear();
    ui.timerPeriods.clear();
    ui.buttons.clear();
    start(engine);
    ui.deleteAllRows();
    addRow("t", "http://h/a.mp3");
    state.savePath = folder + "/" + c.name + "/";
    ui.edits[EditBox::CheckPeriod] = c.text;
    controller->onDownloadClick();
    if (c.expected > 0) {
      EXPECT_EQ(period(TimerId::Dispatch), c.expected);
      EXPECT_EQ(engine.tasks.size(), 1u);
      EXPECT_TRUE(ui.messages.empty());
      continue;
    }
    EXPECT_EQ(period(TimerId::Dispatch), -1);
    EXPECT_TRUE(engine.tasks.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, P("检测周期须为大于0的整数（毫秒），请修改后再下载！"));
    EXPECT_EQ(ui.messages[0].flags, kIconWarning);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + c.name)) << "nothing made on disk";
    EXPECT_EQ(ui.buttons.count(Button::Download), 0u) << "the button still reads 下载";
  }
}

TEST_F(QueueControllerTest, ClickHandsTheFirstRowsToTheEngineInListOrder) {
  addRow(P("雨声"), "http://h/dir/rain.wav?x=1");
  addRows(5);
  controller->onDownloadClick();

  // The default of 同时下载: four at once, the first four rows.
  ASSERT_EQ(engine.tasks.size(), 4u);
  const std::vector<std::string> expected = {"http://h/dir/rain.wav?x=1", "http://h/0.mp3", "http://h/1.mp3",
                                             "http://h/2.mp3"};
  EXPECT_EQ(engine.acceptedUrls(), expected);
  EXPECT_EQ(engine.hostConnectionLimit, 4);
  const TaskParam& task = engine.acceptedTask(0).param;
  EXPECT_EQ(task.localFile, folder + "/" + P("雨声") + ".wav");
  EXPECT_EQ(task.taskFlags, kTaskFlagDownload);
  EXPECT_EQ(task.connectionCount, kDefaultConnectionsPerFile);  // a site without a profile of its own
  EXPECT_EQ(task.connectTimeout, 20000);
  EXPECT_EQ(task.sendTimeout, 20000);
  EXPECT_EQ(task.receiveTimeout, 20000);
  EXPECT_EQ(task.speedLimit, 0);
  EXPECT_TRUE(task.stateRoutine);
  EXPECT_TRUE(task.messageRoutine);
  // Each on a download object of its own.
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(engine.acceptedTask(i).download, engine.acceptedTask(j).download);
  // The list follows the batch: the last row started is selected and shown.
  EXPECT_EQ(ui.selectedRow, 3);
  EXPECT_EQ(ui.scrolledRow, 3);
  EXPECT_EQ(state.totalCount, 6);
  EXPECT_EQ(state.currentNumber, 5);

  controller->onDispatchTick();  // every place is taken
  EXPECT_EQ(engine.tasks.size(), 4u);
}

TEST_F(QueueControllerTest, AnEndStartsTheNextRowAtOnceWithoutATick) {
  addRows(6);
  controller->onDownloadClick();
  begin(2, 100);
  end(2, TransferOutcome::Completed);
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 4));
  fail(0, {ReasonCode::HttpStatus, 404});
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 5));
  // Nothing is left to start; the batch is not over while rows run.
  end(1, TransferOutcome::Completed);
  EXPECT_EQ(engine.tasks.size(), 6u);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(QueueControllerTest, SettingOfOneFetchesOneRowAtATime) {
  ui.concurrency = 1;
  addRows(3);
  controller->onDownloadClick();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.acceptedUrls(), urls(0, static_cast<int>(i)));
    controller->onDispatchTick();
    EXPECT_EQ(engine.tasks.size(), i + 1);  // still one at a time
    begin(i, 10);
    end(i, TransferOutcome::Completed);
  }
  EXPECT_EQ(engine.hostConnectionLimit, 1);
  ASSERT_EQ(ui.messages.size(), 1u);
}

TEST_F(QueueControllerTest, SettingChangedDuringABatchAppliesToTheNextStarts) {
  addRows(8);
  controller->onDownloadClick();
  ui.concurrency = 2;
  end(0, TransferOutcome::Completed);
  end(1, TransferOutcome::Completed);
  EXPECT_EQ(engine.tasks.size(), 4u);  // two still run: at the new limit
  end(2, TransferOutcome::Completed);
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 4));
  EXPECT_EQ(engine.hostConnectionLimit, 2);
  ui.concurrency = 5;
  controller->onDispatchTick();
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 7));
}

TEST_F(QueueControllerTest, SixteenAtOnceAtMost) {
  ui.concurrency = kMaxConcurrentTransfers;
  addRows(20);
  controller->onDownloadClick();
  EXPECT_EQ(engine.tasks.size(), 16u);
  EXPECT_EQ(engine.downloads.size(), static_cast<std::size_t>(kMaxTransfersInFlight));
  end(7, TransferOutcome::Completed);
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 16));
}

// A host whose connections carry several transfers (HTTP/2, as the engine
// says) gets as many more rows at once; the rows start in list order all the
// same, so a row of another host waits until fewer run than its host takes.
TEST_F(QueueControllerTest, AHostCarryingSeveralOnAConnectionGetsMoreRowsAtOnce) {
  ui.concurrency = 2;
  engine.multiplexing = {"h"};
  engine.streams = 3;
  addRows(4);
  for (int i = 0; i < 3; ++i) addRow("o" + std::to_string(i), "http://other/" + std::to_string(i) + ".mp3");
  controller->onDownloadClick();
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 3)) << "up to 2 connections x 3 for host h";
  end(0, TransferOutcome::Completed);
  end(1, TransferOutcome::Completed);
  EXPECT_EQ(engine.tasks.size(), 4u) << "two still run: the row of the other host waits for its limit of 2";
  end(2, TransferOutcome::Completed);
  ASSERT_EQ(engine.tasks.size(), 5u);
  EXPECT_EQ(engine.tasks.back().param.url, "http://other/0.mp3");
  EXPECT_EQ(engine.hostConnectionLimit, 2);
}

TEST_F(QueueControllerTest, ProgressTickShowsEachRunningRowsRateAndPercentage) {
  addRows(3);
  controller->onDownloadClick();
  controller->onProgressTick();  // before the starts: nothing to show
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));

  begin(0, 1000);
  begin(1, -1);  // length not announced
  EXPECT_EQ(period(TimerId::Progress), 1000);
  FakeDownload* first = engine.acceptedTask(0).download;
  FakeDownload* second = engine.acceptedTask(1).download;
  first->speed = 1536;
  first->done = 500;
  second->speed = 100;
  second->done = 7;
  controller->onProgressTick();
  EXPECT_EQ(cells(0), (Cells{"50.00%", "1.5KB/S ", P("下载")}));
  EXPECT_EQ(cells(1), (Cells{"-", "100B/S", P("下载")}));
  EXPECT_EQ(cells(2), (Cells{"", "", ""}));  // not begun yet

  controller->onProgressTick();  // takeSpeed restarts at every call
  EXPECT_EQ(cells(0)[1], "0B/S");
  end(0, TransferOutcome::Completed);
  EXPECT_EQ(period(TimerId::Progress), 1000);  // rows still run
  end(1, TransferOutcome::Completed);
  end(2, TransferOutcome::Completed);
  EXPECT_EQ(period(TimerId::Progress), 0);
}

// value2 of the end report decides the row's texts; the batch goes on in
// every case. A row stopped keeps the percentage it showed; a failed one
// reads "-", as no file came of it, with its reason.
TEST_F(QueueControllerTest, EndOfTransferByOutcome) {
  struct Case {
    const char* name;
    std::int64_t outcome;
    std::int64_t length;   // announced at the start, -1 for none
    FailureReason reason;  // sent before the end, if any
    Cells cells;
    FailureReason shownReason;
    bool keepsFile;  // the engine names the file it saved; the row keeps it
  };
  const FailureReason notFound{ReasonCode::HttpStatus, 404};
  const FailureReason noReason{ReasonCode::NoReasonGiven};
  const Case cases[] = {
      {"completed", 0, 1000, {}, {"100%", "-", P("完成")}, {}, true},
      {"completed, length not announced", 0, -1, {}, {"100%", "-", P("完成")}, {}, true},
      {"failed", 1, 1000, notFound, {"-", "-", P("失败")}, notFound, false},
      {"failed without a reason", 1, 1000, {}, {"-", "-", P("失败")}, noReason, false},
      {"failed, length not announced", 1, -1, {}, {"-", "-", P("失败")}, noReason, false},
      {"stopped", 2, 1000, {}, {"50.00%", "-", P("已停止")}, {}, false},
      {"stopped, length not announced", 2, -1, {}, {"-", "-", P("已停止")}, {}, false},
      {"unknown outcome counts as failed", 9, 1000, {}, {"-", "-", P("失败")}, noReason, false},
  };
  ui.concurrency = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.deleteAllRows();
    engine.tasks.clear();
    addRow("t", "http://h/a.mp3");
    addRow("u", "http://h/b.mp3");
    controller->onDownloadClick();
    begin(0, c.length);
    engine.acceptedTask(0).download->speed = 1536;
    engine.acceptedTask(0).download->done = 500;
    controller->onProgressTick();
    if (c.reason.code != ReasonCode::None) engine.sendReason(0, c.reason, kMessageError);
    const std::string saved = state.savePath + "t.mp3";
    if (c.keepsFile) engine.sendMessage(0, saved, kMessageSaved);
    engine.sendMessage(0, P("连接成功"), kMessageInfo);
    engine.sendState(0, kCodeEnded, 500, c.outcome);
    ui.pump();

    EXPECT_EQ(cells(0), c.cells);
    EXPECT_EQ(ui.rows[0].progress.reason, c.shownReason);
    EXPECT_EQ(ui.rows[0].filePath, c.keepsFile ? saved : "");
    EXPECT_EQ(state.currentNumber, 3);
    ASSERT_EQ(engine.tasks.size(), 2u);
    EXPECT_EQ(engine.tasks.back().param.url, "http://h/b.mp3");
    end(1, TransferOutcome::Completed);
  }
}

// A row waiting for its retry reads 重试 with the reason, keeping the
// percentage it showed, until bytes flow again.
TEST_F(QueueControllerTest, ARetryKeepsThePercentageUntilBytesFlowAgain) {
  addRow("a", "http://h/a.mp3");
  controller->onDownloadClick();
  begin(0, 1000);
  FakeDownload* download = engine.acceptedTask(0).download;
  download->done = 250;
  download->speed = 100;
  controller->onProgressTick();
  const FailureReason busy{ReasonCode::HttpStatus, 503};
  engine.sendReason(0, busy, kMessageRetry);
  ui.pump();
  EXPECT_EQ(cells(0), (Cells{"25.00%", "-", P("重试")}));
  EXPECT_EQ(ui.rows[0].progress.reason, busy);

  download->done = 300;
  controller->onProgressTick();  // nothing received: still waiting
  EXPECT_EQ(cells(0), (Cells{"25.00%", "-", P("重试")}));
  download->speed = 2048;
  controller->onProgressTick();
  EXPECT_EQ(cells(0), (Cells{"30.00%", "2.00KB/S ", P("下载")}));
  EXPECT_EQ(ui.rows[0].progress.reason, FailureReason{});
}

TEST_F(QueueControllerTest, EndMessageOnceAfterTheLastRowHasEndedInAnyOrder) {
  addRows(3);
  controller->onDownloadClick();
  end(2, TransferOutcome::Completed);
  end(0, TransferOutcome::Completed);
  controller->onDispatchTick();
  EXPECT_TRUE(ui.messages.empty());
  end(1, TransferOutcome::Failed);
  EXPECT_EQ(period(TimerId::Dispatch), 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！\n其中1个失败，可点“重试失败”再下载。"));
  EXPECT_EQ(ui.messages[0].flags, kIconNone);
  EXPECT_EQ(ui.messages[0].title, P("提醒"));
  controller->onDispatchTick();
  EXPECT_EQ(ui.messages.size(), 1u);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(cells(row)[2], row == 1 ? P("失败") : P("完成")) << row;
}

// A task that fails before it begins must not let its row be fetched again.
TEST_F(QueueControllerTest, NoRowStartsTwice) {
  ui.concurrency = 1;
  addRows(2);
  controller->onDownloadClick();
  for (int i = 0; i < 3; ++i) controller->onDispatchTick();
  EXPECT_EQ(engine.tasks.size(), 1u);

  fail(0, {ReasonCode::ConnectFailed});
  EXPECT_EQ(cells(0), (Cells{"-", "-", P("失败")}));
  EXPECT_EQ(ui.rows[0].progress.reason, FailureReason{ReasonCode::ConnectFailed});
  controller->onDispatchTick();
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 1));
}

TEST_F(QueueControllerTest, RowThatCompletesOnASecondTryLosesItsReason) {
  addRow("a", "http://h/a.mp3");
  controller->onDownloadClick();
  fail(0, {ReasonCode::ConnectTimeout});
  ASSERT_EQ(ui.rows[0].progress.reason, FailureReason{ReasonCode::ConnectTimeout});

  controller->onDownloadClick();
  begin(1, 10);
  end(1, TransferOutcome::Completed);
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(ui.rows[0].progress.reason, FailureReason{});
}

TEST_F(QueueControllerTest, RefusedRowFailsAtOnceAndTheBatchGoesOn) {
  ui.concurrency = 1;
  addRow("a", "https:");
  addRow("b", "http://h/b.mp3");
  engine.scripted = {AddTaskResult::UnusableUrl};
  controller->onDownloadClick();

  EXPECT_EQ(cells(0), (Cells{"-", "-", P("失败")}));
  EXPECT_EQ(ui.rows[0].progress.reason, FailureReason{ReasonCode::UnusableUrl});
  EXPECT_EQ(engine.acceptedUrls(), std::vector<std::string>{"http://h/b.mp3"});
  end(0, TransferOutcome::Completed);
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(QueueControllerTest, RowRefusedByABusyObjectGoesToAnotherInItsTurn) {
  addRows(2);
  engine.scripted = {AddTaskResult::Busy};
  controller->onDownloadClick();
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 1));
  EXPECT_NE(engine.tasks[1].download, engine.tasks[0].download);
  EXPECT_EQ(engine.tasks[1].param.url, engine.tasks[0].param.url);
}

TEST_F(QueueControllerTest, BusyObjectsAreAskedAgainAtTheNextTickWithTheSameRow) {
  addRows(2);
  engine.scripted.assign(kMaxTransfersInFlight, AddTaskResult::Busy);
  controller->onDownloadClick();
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));
  EXPECT_TRUE(engine.accepted().empty());
  EXPECT_EQ(state.currentNumber, 1);

  controller->onDispatchTick();
  EXPECT_EQ(engine.acceptedUrls(), urls(0, 1));
}

TEST_F(QueueControllerTest, RowsAppendedDuringATransferGetNoneOfItsTexts) {
  addRow("a", "http://h/a.mp3");
  controller->onDownloadClick();
  const int added = addRow("new", "http://h/new.mp3");
  begin(0, 1000);
  engine.acceptedTask(0).download->done = 250;
  controller->onProgressTick();
  EXPECT_EQ(cells(0), (Cells{"25.00%", "0B/S", P("下载")}));
  EXPECT_EQ(cells(added), (Cells{"", "", ""}));

  addRow("newer", "http://h/newer.mp3");
  end(0, TransferOutcome::Completed);
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(cells(added), (Cells{"", "", ""}));
  EXPECT_EQ(cells(added + 1), (Cells{"", "", ""}));

  EXPECT_EQ(engine.tasks.size(), 1u);  // the batch was one row long
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！"));
}

TEST_F(QueueControllerTest, ClearingTheListDuringABatch) {
  ui.concurrency = 1;
  addRows(3);
  controller->onDownloadClick();
  begin(0, 1000);
  ui.deleteAllRows();
  const int fresh = addRow("fresh", "http://h/fresh.mp3");  // a new harvest, row 0 again
  ui.selectedRow = fresh;

  controller->onProgressTick();
  EXPECT_EQ(cells(fresh), (Cells{"", "", ""}));
  EXPECT_EQ(ui.selectedRow, fresh);
  end(0, TransferOutcome::Completed);
  EXPECT_EQ(cells(fresh), (Cells{"", "", ""}));

  // The batch's other rows are gone: nothing more is fetched and the batch ends.
  EXPECT_EQ(engine.tasks.size(), 1u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！"));
  EXPECT_EQ(period(TimerId::Dispatch), 0);
}

// While a batch runs the button reads 停止; its click stops the running
// transfers and starts no more rows, and no end message follows.
TEST_F(QueueControllerTest, ClickDuringABatchStopsIt) {
  ui.concurrency = 2;
  addRows(3);
  controller->onDownloadClick();
  EXPECT_EQ(ui.buttons[Button::Download], P("停止"));
  begin(0, 1000);
  begin(1, 1000);
  end(0, TransferOutcome::Completed);  // row 2 starts in its place
  ASSERT_EQ(engine.accepted().size(), 3u);

  controller->onDownloadClick();
  EXPECT_EQ(ui.buttons[Button::Download], P("下载"));
  EXPECT_EQ(period(TimerId::Dispatch), 0);
  int stopRequests = 0;
  for (const FakeDownload* download : engine.downloads) stopRequests += download->stopRequests;
  EXPECT_EQ(stopRequests, 2) << "the two running rows, not the one that had ended";

  end(1, TransferOutcome::Stopped);
  end(2, TransferOutcome::Stopped);
  for (int i = 0; i < 3; ++i) controller->onDispatchTick();
  EXPECT_EQ(engine.accepted().size(), 3u) << "nothing starts after a stop";
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")}));
  EXPECT_EQ(cells(1), (Cells{"", "-", P("已停止")}));
  EXPECT_EQ(cells(2)[2], P("已停止"));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.status[2], P("共3个：完成1，失败0，已停止"));
}

// A click right after a stop starts a new batch; a row whose transfer is
// still stopping waits for its end instead of running twice at once.
TEST_F(QueueControllerTest, NewBatchAfterAStopWaitsForTheRowsStillStopping) {
  ui.concurrency = 2;
  addRows(2);
  controller->onDownloadClick();
  controller->onDownloadClick();  // stop, before the ends have come
  controller->onDownloadClick();  // a new batch of both rows
  EXPECT_EQ(ui.buttons[Button::Download], P("停止"));
  EXPECT_EQ(engine.accepted().size(), 2u);

  end(0, TransferOutcome::Stopped);
  ASSERT_EQ(engine.accepted().size(), 3u);
  EXPECT_EQ(engine.acceptedTask(2).param.url, "http://h/0.mp3");
  end(1, TransferOutcome::Stopped);
  ASSERT_EQ(engine.accepted().size(), 4u);
  EXPECT_EQ(engine.acceptedTask(3).param.url, "http://h/1.mp3");
  end(2, TransferOutcome::Completed);
  end(3, TransferOutcome::Completed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！"));
  EXPECT_EQ(ui.buttons[Button::Download], P("下载"));
  EXPECT_EQ(ui.status[2], P("共2个：完成2，失败0"));
}

// A file this program saved before, still there at its size, is not fetched
// again; anything else about it, and it is.
TEST_F(QueueControllerTest, RowsSavedBeforeAreSkippedWithoutARequest) {
  test::FakeRecord record;
  state.record = &record;
  const std::string key = folderKey(state.savePath);
  std::ofstream(folder + "/a.mp3") << "12345";
  std::ofstream(folder + "/b(1).mp3") << "123";
  std::ofstream(folder + "/c.mp3") << "1234";
  record.noteSaved("http://h/a.mp3", key, {"a.mp3", 5});
  record.noteSaved("http://h/b.mp3", key, {"b(1).mp3", 3});
  record.noteSaved("http://h/c.mp3", key, {"c.mp3", 99});                // changed since
  record.noteSaved("http://h/d.mp3", key, {"d.mp3", 1});                 // gone since
  record.noteSaved("http://h/e.mp3", key + "/elsewhere", {"e.mp3", 0});  // another folder
  for (const char* name : {"a", "b", "c", "d", "e"}) addRow(name, std::string("http://h/") + name + ".mp3");
  // The folder as typed another way is the same folder.
  state.savePath = folder + "/./";

  controller->onDownloadClick();
  EXPECT_EQ(engine.acceptedUrls(), (std::vector<std::string>{"http://h/c.mp3", "http://h/d.mp3", "http://h/e.mp3"}));
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("已下载")}));
  EXPECT_EQ(ui.rows[0].toolTip, "a.mp3");
  EXPECT_EQ(cells(1), (Cells{"100%", "-", P("已下载")}));
  EXPECT_EQ(ui.rows[1].toolTip, "b(1).mp3");
  EXPECT_EQ(ui.rows[1].filePath, key + "/b(1).mp3");
  EXPECT_EQ(ui.rows[2].filePath, "") << "fetched again: named once it completes";
  for (std::size_t i = 0; i < 3; ++i) end(i, TransferOutcome::Completed);
  ASSERT_EQ(ui.messages.size(), 1u);  // the skipped rows counted as done
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！"));
}

TEST_F(QueueControllerTest, ABatchOfRowsAllSavedBeforeEndsAtTheClick) {
  test::FakeRecord record;
  state.record = &record;
  std::ofstream(folder + "/a.mp3") << "1";
  record.noteSaved("http://h/a.mp3", folderKey(state.savePath), {"a.mp3", 1});
  addRow("a", "http://h/a.mp3");
  controller->onDownloadClick();
  EXPECT_TRUE(engine.tasks.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！"));
  EXPECT_EQ(period(TimerId::Dispatch), 0);
}

// A file another window fetches is not fetched here: its row reads 等待 and
// ends 已下载 once that window has saved it, or is fetched here once that
// window let it go (stopped, or died and its claim lapsed). Every row this
// window fetches is claimed before its request and let go at its end.
TEST_F(QueueControllerTest, ARowAnotherWindowFetchesWaitsForItsEnd) {
  test::FakeRecord record;
  state.record = &record;
  const std::string key = folderKey(state.savePath);
  for (const char* name : {"a", "b", "c"}) addRow(name, std::string("http://h/") + name + ".mp3");
  record.heldElsewhere = {{"http://h/a.mp3", key}, {"http://h/b.mp3", key}};

  controller->onDownloadClick();
  EXPECT_EQ(engine.acceptedUrls(), (std::vector<std::string>{"http://h/c.mp3"}));
  EXPECT_EQ(record.claimed, (std::set<std::pair<std::string, std::string>>{{"http://h/c.mp3", key}}));
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(cells(row), (Cells{"", "-", P("等待")})) << row;
    EXPECT_EQ(ui.rows[row].progress.reason.code, ReasonCode::ClaimedElsewhere) << row;
  }
  end(0, TransferOutcome::Completed);
  EXPECT_TRUE(record.claimed.empty());

  // The other window saves a and lets it go: a is done here without a request.
  std::ofstream(folder + "/a.mp3") << "12345";
  record.noteSaved("http://h/a.mp3", key, {"a.mp3", 5});
  record.heldElsewhere.erase({"http://h/a.mp3", key});
  controller->onDispatchTick();
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("已下载")}));
  EXPECT_EQ(ui.rows[0].filePath, key + "/a.mp3");
  EXPECT_EQ(engine.tasks.size(), 1u);

  // The other window lets b go unsaved: b is fetched here.
  controller->onDispatchTick();
  EXPECT_EQ(cells(1)[2], P("等待"));
  record.heldElsewhere.clear();
  controller->onDispatchTick();
  EXPECT_EQ(engine.acceptedUrls(), (std::vector<std::string>{"http://h/c.mp3", "http://h/b.mp3"}));
  EXPECT_TRUE(ui.messages.empty());
  end(1, TransferOutcome::Completed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！"));
  EXPECT_EQ(ui.status[2], P("共3个：完成3，失败0"));
  EXPECT_TRUE(record.claimed.empty());
}

// A stop gives the waiting rows back their empty texts: they never started here.
TEST_F(QueueControllerTest, AStopEndsTheWaitForAnotherWindow) {
  test::FakeRecord record;
  state.record = &record;
  addRow("a", "http://h/a.mp3");
  record.heldElsewhere = {{"http://h/a.mp3", folderKey(state.savePath)}};
  controller->onDownloadClick();
  EXPECT_EQ(cells(0)[2], P("等待"));
  controller->onDownloadClick();  // 停止
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));
  EXPECT_TRUE(engine.tasks.empty());
}

TEST_F(QueueControllerTest, RetryRunsOnlyTheFailedRowsInListOrder) {
  addRows(5);
  controller->onDownloadClick();
  fail(0, {ReasonCode::HttpStatus, 500});
  end(1, TransferOutcome::Completed);
  fail(2, {ReasonCode::ConnectionReset});
  end(3, TransferOutcome::Completed);
  end(4, TransferOutcome::Failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, P("列表文件下载完成！\n其中3个失败，可点“重试失败”再下载。"));
  engine.tasks.clear();

  controller->onRetryClick();
  EXPECT_EQ(engine.acceptedUrls(), (std::vector<std::string>{"http://h/0.mp3", "http://h/2.mp3", "http://h/4.mp3"}));
  EXPECT_EQ(state.totalCount, 3);
  for (std::size_t i = 0; i < 3; ++i) end(i, TransferOutcome::Completed);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(cells(row)[2], P("完成")) << row;
  EXPECT_EQ(ui.rows[0].progress.reason, FailureReason{});
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, P("列表文件下载完成！"));

  controller->onRetryClick();          // nothing failed now
  EXPECT_EQ(engine.tasks.size(), 3u);  // no new task
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[2].text, P("当前没有下载失败的文件！"));
  EXPECT_EQ(ui.messages[2].flags, kIconWarning);
}

// 重试 of the list's menu: the failed ones of the rows it names, in its order;
// rows deleted since, or not failed, are left out.
TEST_F(QueueControllerTest, RetryOfChosenRowsRunsOnlyThoseThatFailed) {
  addRows(4);
  controller->onDownloadClick();
  fail(0, {ReasonCode::HttpStatus, 500});
  end(1, TransferOutcome::Completed);
  fail(2, {ReasonCode::ConnectionReset});
  fail(3, {ReasonCode::ConnectionReset});
  ASSERT_EQ(ui.messages.size(), 1u);
  engine.tasks.clear();
  const RowKey deleted = ui.rowKey(3);
  ui.deleteRows({3});

  controller->retryRows({ui.rowKey(2), ui.rowKey(1), deleted, ui.rowKey(0)});
  EXPECT_EQ(engine.acceptedUrls(), (std::vector<std::string>{"http://h/2.mp3", "http://h/0.mp3"}));
  EXPECT_EQ(state.totalCount, 2);
  end(0, TransferOutcome::Completed);
  end(1, TransferOutcome::Completed);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, P("列表文件下载完成！"));

  controller->retryRows({ui.rowKey(1)});  // completed: nothing to retry
  EXPECT_EQ(engine.tasks.size(), 2u);
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[2].text, P("当前没有下载失败的文件！"));
}

TEST_F(QueueControllerTest, ReportsOnTheirWayAtShutdownHaveNoEffect) {
  addRow("a", "http://h/a.mp3");
  controller->onDownloadClick();
  engine.sendState(0, kCodeBegun, 1000);  // posted, not yet run
  controller->shutdown();
  EXPECT_EQ(ui.pump(), 1);
  EXPECT_EQ(period(TimerId::Progress), -1);

  engine.sendReason(0, {ReasonCode::ConnectionReset}, kMessageError);
  engine.sendState(0, kCodeEnded, 0, static_cast<std::int64_t>(TransferOutcome::Stopped));
  EXPECT_EQ(ui.pump(), 0);  // nothing even reaches the toolkit
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(QueueControllerTest, ReportsAfterTheControllerIsGoneReachNothing) {
  addRow("a", "http://h/a.mp3");
  controller->onDownloadClick();
  engine.sendState(0, kCodeBegun, 1000);
  controller.reset();
  ui.pump();
  engine.sendState(0, kCodeEnded, 0, static_cast<std::int64_t>(TransferOutcome::Stopped));
  EXPECT_EQ(ui.pump(), 0);
  EXPECT_EQ(cells(0), (Cells{"", "", ""}));
}

// The engine's threads report while the user-interface thread is busy with
// its own work: every report is applied whole, in the order it was sent, to
// the row of its own task.
TEST_F(QueueControllerTest, ReportsFromTheEngineThreadsKeepTheirOrderAndTheirRows) {
  addRows(2);
  controller->onDownloadClick();
  auto report = [](const TaskParam task, std::int64_t status) {
    task.stateRoutine(kCodeBegun, 0, -1, 0, 1);
    for (int i = 0; i < 200; ++i) task.stateRoutine(kCodeBytesReceived, 0, i, 0, 1);
    task.reasonRoutine({ReasonCode::ConnectionReset}, kMessageError, 1);
    task.reasonRoutine({ReasonCode::HttpStatus, status}, kMessageError, 1);
    task.stateRoutine(kCodeEnded, 0, 0, static_cast<std::int64_t>(TransferOutcome::Failed), 1);
  };
  std::thread first(report, engine.acceptedTask(0).param, 500);
  std::thread second(report, engine.acceptedTask(1).param, 503);
  const bool ended = ui.pumpUntil(
      [&] {
        controller->onProgressTick();
        controller->onDispatchTick();
        return !ui.messages.empty();
      },
      std::chrono::seconds(10));
  first.join();
  second.join();
  ASSERT_TRUE(ended);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(ui.cellText(row, kColumnRate), "-");
    EXPECT_EQ(ui.cellText(row, kColumnState), P("失败"));
  }
  EXPECT_EQ(ui.rows[0].progress.reason, (FailureReason{ReasonCode::HttpStatus, 500}));
  EXPECT_EQ(ui.rows[1].progress.reason, (FailureReason{ReasonCode::HttpStatus, 503}));
  EXPECT_EQ(engine.tasks.size(), 2u);
}

// Each row goes by its site's profile: a harvested row by its listing
// page's host, with that page as its Referer; a row added by hand by the
// host in 编辑框_链接, with the profile's Referer.
TEST_F(QueueControllerTest, EachRowsTaskCarriesItsSitesProfile) {
  test::FakeProfiles profiles;
  state.profiles = &profiles;
  profiles.keepProfile(SiteProfile{
      .host = "list.site", .userAgent = "UA of list.site", .proxy = {ProxyKind::Http, "127.0.0.1:3128", "u", "p"}});
  profiles.keepProfile(
      SiteProfile{.host = "typed.site", .userAgent = "UA of typed.site", .referer = "http://typed.site/"});
  ui.edits[EditBox::Link] = "http://typed.site/list_0_0_1.html";
  ui.setRowSourcePage(addRow("a", "http://cdn.other/a.mp3"), "http://list.site/list_2.html");
  addRow("hand", "http://cdn.other/b.mp3");
  ui.setRowSourcePage(addRow("c", "http://cdn.other/c.mp3"), "http://nobody.site/p.html");
  controller->onDownloadClick();

  ASSERT_EQ(engine.accepted().size(), 3u);
  const TaskParam& harvested = engine.acceptedTask(0).param;
  EXPECT_EQ(harvested.refererValue, "http://list.site/list_2.html");
  EXPECT_EQ(harvested.userAgent, "UA of list.site");
  EXPECT_EQ(harvested.proxyServer, "http://127.0.0.1:3128");
  EXPECT_EQ(harvested.proxyUser, "u");
  const TaskParam& hand = engine.acceptedTask(1).param;
  EXPECT_EQ(hand.refererValue, "http://typed.site/");
  EXPECT_EQ(hand.userAgent, "UA of typed.site");
  EXPECT_EQ(hand.proxyServer, std::nullopt);
  const TaskParam& unknown = engine.acceptedTask(2).param;
  EXPECT_EQ(unknown.refererValue, "http://nobody.site/p.html");
  EXPECT_EQ(unknown.userAgent, "");
  EXPECT_EQ(unknown.proxyServer, std::nullopt);
}

// The batch's total is the profile of the link's host when it starts; a
// batch of a host without one has none.
TEST_F(QueueControllerTest, TheBatchsSpeedLimitIsTheLinkedSitesWhenItStarts) {
  test::FakeProfiles profiles;
  state.profiles = &profiles;
  profiles.keepProfile(SiteProfile{.host = "site.com", .speedLimitKBps = 1024});
  addRows(1);
  ui.edits[EditBox::Link] = "http://site.com/list_1.html";
  controller->onDownloadClick();
  controller->onDownloadClick();  // stops it
  ui.edits[EditBox::Link] = "http://other.com/list_1.html";
  ASSERT_TRUE(ui.pumpUntil([&] { return true; }, std::chrono::seconds(1)));
  engine.sendState(0, kCodeEnded, 0, static_cast<std::int64_t>(TransferOutcome::Stopped));
  ui.pump();
  controller->onDownloadClick();
  EXPECT_EQ(engine.speedLimits, (std::vector<std::int64_t>{1024 * 1024, 0}));
}

}  // namespace
}  // namespace sfx
