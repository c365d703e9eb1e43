// 试听 through the whole program on the offscreen platform: the real window,
// queue, engine and record, sounds served from 127.0.0.1 and played by Qt
// Multimedia into a real PulseAudio server with a null sink that the test
// starts, so the player really plays. Linux only: the sound server is a
// process of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QMediaPlayer>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/part_file.h"
#include "tests/app/program_fixture.h"
#include "tests/engine/keep_alive_server.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/sound_server.h"
#include "ui/qt_sound_player.h"
#include "ui/result_list_model.h"
#include "ui/status_bar.h"

namespace sfx {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpRequest;

constexpr int kRunLimitMs = 30000;

// A tone as a WAV file (16-bit mono PCM), which the player decodes without
// anything but Qt Multimedia's back end.
std::string wavTone(int milliseconds, int hertz) {
  constexpr int kRate = 8000;
  const std::uint32_t samples = static_cast<std::uint32_t>(kRate * milliseconds / 1000);
  std::string wav;
  const auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  wav += "RIFF";
  put(36 + samples * 2, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  wav += "data";
  put(samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(6.2831853 * hertz * i / kRate))), 2);
  }
  return wav;
}

// One server of sounds per process: Qt's audio layer keeps to the server it met first.
test::SoundServer* soundServer = nullptr;

class AuditionProgramTest : public test::ProgramFixture {
 public:
  static void SetUpTestSuite() {
    soundServer =
        new test::SoundServer(fs::temp_directory_path() / ("sfx-audition-pulse-" + std::to_string(::getpid())));
  }
  static void TearDownTestSuite() {
    delete soundServer;
    soundServer = nullptr;
  }

 protected:
  AuditionProgramTest() : ProgramFixture("audition") {}

  void SetUp() override {
    ASSERT_TRUE(soundServer->ready()) << "pulseaudio did not start (scripts/deps.sh installs it):\n"
                                      << soundServer->log();
    type("编辑框_保存路径", saveFolder.string());
    type("编辑框_检测周期", "20");
  }

  // Serves `body` at `path` as a file server does (ETag, ranges).
  void serveSound(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[path] = [body = std::move(body)](const HttpRequest& request) {
      return test::serveRange(request, body, "\"s1\"");
    };
  }
  void serveReply(const std::string& path, std::function<HttpReply(const HttpRequest&)> reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // The requests the site received for `path`.
  std::vector<HttpRequest> requestsOf(const std::string& path) {
    std::vector<HttpRequest> found;
    for (const HttpRequest& request : site.requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }

  // A row as the harvest makes it, with its listing page.
  int addRow(const char* title, const std::string& url) {
    Toolkit& ui = app->toolkit();
    const int row = ui.appendRow();
    ui.setCell(row, kColumnId, std::to_string(row + 1));
    ui.setCell(row, kColumnTitle, programText(title));
    ui.setCell(row, kColumnUrl, url);
    ui.setRowSourcePage(row, listingPage);
    return row;
  }

  QTableView& list() { return *app->mainWindow().list(); }
  void press(int row, Qt::Key key) {
    list().setFocus();
    list().selectionModel()->setCurrentIndex(app->mainWindow().listModel().index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&list(), key);
  }
  QMediaPlayer* player() { return app->soundPlayer().player(); }
  [[nodiscard]] bool waitUntilPlaying() {
    return waitUntil([&] { return player() != nullptr && player()->position() > 0; });
  }
  QString statusLine() { return app->mainWindow().statusBar()->partText(1); }
  std::string state(int row) { return app->toolkit().cellText(row, kColumnState); }
  void choose(RowAction action) { app->mainWindow().rowAction(action)->trigger(); }
  // Runs a batch that the action starts to its end box.
  [[nodiscard]] bool runBatch(const std::function<void()>& start) {
    return runUntilMessage(start, programText("列表文件下载完成！"), kRunLimitMs);
  }

  std::mutex mutex_;
  std::map<std::string, std::function<HttpReply(const HttpRequest&)>> replies_;
  test::KeepAliveServer site{[this](const HttpRequest& request) {
    std::function<HttpReply(const HttpRequest&)> reply;
    {
      std::lock_guard lock(mutex_);
      const auto found = replies_.find(request.path);
      if (found != replies_.end()) reply = found->second;
    }
    if (!reply) {
      HttpReply missing;
      missing.status = 404;
      return missing;
    }
    return reply(request);
  }};
  const std::string listingPage = site.url("/list_0_0_1.html");
  const std::string tone = wavTone(2500, 440);
};

// Space on a row fetches its sound with its download's Referer and plays it
// through the sound server: the player's position advances, the row reads
// 试听 and the status bar names the sound with its time; Space again stops
// it and the row reads what it read before. Another row's Space takes over.
TEST_F(AuditionProgramTest, SpacePlaysTheRowAndSpaceStopsIt) {
  serveSound("/sound/tone.wav", tone);
  serveSound("/sound/other.wav", wavTone(2500, 660));
  const int row = addRow("雷声-12", site.url("/sound/tone.wav"));
  const int other = addRow("风声", site.url("/sound/other.wav"));

  press(row, Qt::Key_Space);
  ASSERT_TRUE(waitUntilPlaying()) << statusLine().toStdString();
  const qint64 first = player()->position();
  ASSERT_TRUE(waitUntil([&] { return player()->position() >= first + 300; })) << "the position does not advance";
  EXPECT_EQ(player()->playbackState(), QMediaPlayer::PlayingState);
  EXPECT_EQ(soundServer->playingStreams(), 1) << "the sound server plays no stream";
  EXPECT_EQ(state(row), programText("试听"));
  EXPECT_TRUE(statusLine().startsWith(QStringLiteral("试听：雷声-12.wav 00:0"))) << statusLine().toStdString();
  EXPECT_TRUE(statusLine().endsWith(QStringLiteral(" / 00:02"))) << statusLine().toStdString();
  ASSERT_EQ(requestsOf("/sound/tone.wav").size(), 1u);
  EXPECT_EQ(requestsOf("/sound/tone.wav")[0].header("referer"), listingPage);

  press(row, Qt::Key_Space);
  EXPECT_EQ(player(), nullptr);
  EXPECT_EQ(state(row), "") << "the row reads its own state again";
  EXPECT_EQ(statusLine(), QStringLiteral("已停止试听：雷声-12.wav"));
  ASSERT_TRUE(waitUntil([&] { return soundServer->playingStreams() == 0; }));

  press(row, Qt::Key_Space);
  ASSERT_TRUE(waitUntilPlaying());
  EXPECT_EQ(requestsOf("/sound/tone.wav").size(), 1u) << "heard again from the cache";
  press(other, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return statusLine().startsWith(QStringLiteral("试听：风声.wav")); }));
  EXPECT_EQ(state(row), "");
  EXPECT_EQ(state(other), programText("试听"));
  press(other, Qt::Key_Escape);
  EXPECT_EQ(state(other), "");
  EXPECT_TRUE(dialogs.messages.empty());
}

// A row auditioned whole, then downloaded, is fetched once: the download
// takes the cache's bytes, and a later batch skips the saved file.
TEST_F(AuditionProgramTest, ARowAuditionedThenDownloadedIsFetchedOnce) {
  serveSound("/sound/tone.wav", tone);
  const int row = addRow("雷声", site.url("/sound/tone.wav"));
  press(row, Qt::Key_Space);
  ASSERT_TRUE(waitUntilPlaying());
  press(row, Qt::Key_Escape);

  ASSERT_TRUE(runBatch([&] { click("按钮_下载"); }));
  EXPECT_EQ(requestsOf("/sound/tone.wav").size(), 1u);
  EXPECT_EQ(test::readFile(saveFolder / pathFromUtf8("雷声.wav")), tone);
  EXPECT_EQ(state(row), programText("完成"));

  // Heard again after the download: from the saved file.
  press(row, Qt::Key_Space);
  ASSERT_TRUE(waitUntilPlaying());
  EXPECT_EQ(requestsOf("/sound/tone.wav").size(), 1u);
  EXPECT_EQ(state(row), programText("试听"));
  press(row, Qt::Key_Escape);
  EXPECT_EQ(state(row), programText("完成"));
}

// An audition stopped before its sound came whole leaves its part in the
// cache: the download asks only for the rest, and the file is the server's.
TEST_F(AuditionProgramTest, APartlyAuditionedRowResumesWhenDownloaded) {
  const std::string body = wavTone(20000, 440);  // 320 KB
  constexpr std::size_t kSentFirst = 100000;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> asked{0};
  serveReply("/sound/long.wav", [&, released](const HttpRequest& request) {
    HttpReply reply = test::serveRange(request, body, "\"l1\"");
    if (asked++ == 0) {
      reply.sendFirst = kSentFirst;
      reply.hold = [released] { released.wait_for(std::chrono::seconds(20)); };
    }
    return reply;
  });
  const int row = addRow("长音", site.url("/sound/long.wav"));
  press(row, Qt::Key_Space);
  EXPECT_EQ(statusLine(), QStringLiteral("正在获取试听：长音.wav"));
  ASSERT_TRUE(waitUntil([&] { return asked.load() == 1; }));
  QTest::qWait(500);  // the first part arrives
  press(row, Qt::Key_Escape);
  release.set_value();

  ASSERT_TRUE(runBatch([&] {
    list().selectionModel()->select(app->mainWindow().listModel().index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    choose(RowAction::DownloadSelected);
  }));
  const std::vector<HttpRequest> requests = requestsOf("/sound/long.wav");
  ASSERT_EQ(requests.size(), 2u);
  const std::optional<std::string> range = requests.back().header("range");
  ASSERT_TRUE(range);
  EXPECT_NE(*range, "bytes=0-");
  EXPECT_LE(std::stoul(range->substr(6)), kSentFirst);
  EXPECT_EQ(requests.back().header("if-range"), "\"l1\"");
  EXPECT_EQ(test::readFile(saveFolder / pathFromUtf8("长音.wav")), body);
}

// 下载选中 fetches the selected rows and no other; Ctrl+A selects them all
// and Ctrl+End the last alone.
TEST_F(AuditionProgramTest, DownloadSelectedFetchesExactlyTheSelectedRows) {
  for (int i = 0; i < 10; ++i) {
    const std::string path = "/sound/s" + std::to_string(i) + ".wav";
    serveSound(path, wavTone(100, 300 + i));
    addRow(("声" + std::to_string(i)).c_str(), site.url(path));
  }
  list().setFocus();
  QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(app->toolkit().selectedRows().size(), 10u);
  QTest::keyClick(&list(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(app->toolkit().selectedRows(), std::vector<int>{9});
  QTest::keyClick(&list(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(app->toolkit().selectedRows(), std::vector<int>{0});

  // Ctrl-clicks, as the user picks rows.
  for (const int row : {2, 5, 8}) {
    const QRect place = list().visualRect(app->mainWindow().listModel().index(row, kColumnTitle));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, row == 2 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                      place.center());
  }
  ASSERT_EQ(app->toolkit().selectedRows(), (std::vector<int>{2, 5, 8}));
  ASSERT_TRUE(runBatch([&] { choose(RowAction::DownloadSelected); }));

  std::vector<std::string> fetched;
  for (const HttpRequest& request : site.requests()) fetched.push_back(request.path);
  std::sort(fetched.begin(), fetched.end());  // fetched several at once
  EXPECT_EQ(fetched, (std::vector<std::string>{"/sound/s2.wav", "/sound/s5.wav", "/sound/s8.wav"}));
  for (int row = 0; row < 10; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(state(row), row == 2 || row == 5 || row == 8 ? programText("完成") : "");
  }
}

// Bad sounds: each gives one status line with its reason and no box; the row
// keeps its texts and state, no part is left in the cache, and the list's
// next audition plays.
TEST_F(AuditionProgramTest, BadSoundsGiveOneStatusLineAndLeaveTheRowSound) {
  test::RawServer cut(test::sendsAndCloses(test::okHeadWithLength(100000) + std::string(5000, 'c')));
  test::RawServer huge(test::streams("big", std::size_t{2} << 30, false));
  serveSound("/bad/page.mp3", "<!DOCTYPE html>\n<html><body>请先登录</body></html>");
  serveSound("/bad/empty.mp3", "");
  serveSound("/bad/noise.mp3", std::string(20000, '\x5A'));
  serveSound("/sound/tone.wav", tone);
  const fs::path deleted = saveFolder / "gone.wav";
  struct Case {
    const char* name;
    std::string url;
    QString line;
    bool savedAndDeleted = false;
  };
  const Case cases[] = {
      {"a web page", site.url("/bad/page.mp3"), QStringLiteral("试听失败：服务器发来的是网页，不是声音文件")},
      {"0 bytes", site.url("/bad/empty.mp3"), QStringLiteral("试听失败：文件是空的（0字节）")},
      {"404", site.url("/bad/missing.mp3"), QStringLiteral("试听失败：服务器上没有这个文件：HTTP 404")},
      {"2 GB announced", huge.url("/huge.mp3"), QStringLiteral("试听失败：文件太大，超过了200MB的上限")},
      {"cut short", cut.url("/cut.mp3"), QStringLiteral("试听失败：文件没有传完，连接就断开了")},
      {"not a format the player knows", site.url("/bad/noise.mp3"),
       QStringLiteral("试听失败：无法播放：不是声音文件，或格式不受支持")},
      {"a saved file deleted since", site.url("/sound/tone.wav"), QStringLiteral("试听：gone.wav"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = addRow(c.savedAndDeleted ? "gone" : c.name, c.url);
    if (c.savedAndDeleted) app->toolkit().setRowFilePath(row, programText(deleted.string()));
    const std::string titleBefore = app->toolkit().cellText(row, kColumnTitle);
    press(row, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return statusLine().startsWith(c.line); }, kRunLimitMs)) << statusLine().toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(app->toolkit().cellText(row, kColumnTitle), titleBefore);
    EXPECT_EQ(app->toolkit().rowProgress(row), RowProgress{});
    if (c.savedAndDeleted) {
      EXPECT_EQ(state(row), programText("试听"));
      press(row, Qt::Key_Escape);
    } else {
      EXPECT_EQ(state(row), "");
      EXPECT_EQ(player(), nullptr);
    }
    for (const auto& entry : fs::directory_iterator(dataFolder / "cache"))
      EXPECT_FALSE(isPartFileName(entry.path().filename().string())) << entry.path();
  }
  press(app->toolkit().rowCount() - 1, Qt::Key_Space);
  EXPECT_TRUE(waitUntilPlaying()) << "the next sound plays";
}

// A row being downloaded is not auditioned: one line says so, and nothing is fetched for it.
TEST_F(AuditionProgramTest, ARowBeingDownloadedIsRefused) {
  serveSound("/sound/tone.wav", tone);
  const int row = addRow("雷声", site.url("/sound/tone.wav"));
  app->toolkit().setRowProgress(row, RowProgress{RowState::Downloading, TransferAmount{10, 100}, 5});
  press(row, Qt::Key_Space);
  EXPECT_EQ(statusLine(), QStringLiteral("正在下载的行不能试听"));
  QTest::qWait(200);
  EXPECT_TRUE(site.requests().empty());
  EXPECT_EQ(state(row), programText("下载"));
}

}  // namespace
}  // namespace sfx
