/*
 * Tests the Application's start, its two windows and its exit routine, using recording dialogs, a
 * fixed clock and an engine stub whose download objects record when they are made and when the
 * last one is destroyed. Each fixture builds a fresh Application in its constructor over a record
 * file in its own temporary folder. Tests either call start() and drive the widgets directly, or
 * call run() through runWith, which starts the event loop under a watchdog. The `steps` vector
 * that WatchedEngine fills shows whether the engine was made before any window existed, and
 * whether it was released after the save folder and task record were cleared.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "ports/toolkit.h"
#include "queue/download_queue.h"
#include "tests/ui/recording_dialogs.h"
#include "ui/main_window.h"
#include "ui/manual_add_window.h"
#include "ui/qt_text.h"
#include "ui/result_list_model.h"
#include "ui/status_bar.h"

namespace sfx {
namespace {

// Upper bound of a run of the event loop: a fault shows as a failure, not a hung test.
constexpr int kLoopLimitMs = 10000;

// An engine whose download objects hold no task; it notes when its objects
// are made and when the last is destroyed, with what the exit routine had
// released by then.
class WatchedEngine final : public DownloadEngine {
 public:
  // Holds references to the fixture's state and step list, so both must outlive the engine; the
  // fixture declares them before it.
  WatchedEngine(const AppState& state, std::vector<std::string>& steps) : state_(state), steps_(steps) {}

  // made_ counts live objects. Only the first object made records whether a top-level window
  // already existed.
  std::unique_ptr<Download> makeDownload() override {
    if (made_++ == 0)
      steps_.push_back(QApplication::topLevelWidgets().isEmpty() ? "engine made, no window yet" : "engine made late");
    return std::make_unique<Watched>(*this);
  }
  void setHostConnectionLimit(int) override {}

 private:
  class Watched final : public Download {
   public:
    explicit Watched(WatchedEngine& engine) : engine_(engine) {}
    ~Watched() override {
      // Each destructor lowers the live count, and only the one that brings it to zero records a
      // step.
      if (--engine_.made_ > 0) return;
      // The exit routine's order: the save folder and the task record are
      // already released when the download objects go.
      const bool inOrder = engine_.state_.savePath.empty() && engine_.state_.taskParam == nullptr;
      engine_.steps_.push_back(inOrder ? "engine released in order" : "engine released out of order");
    }
    // Busy for every task, so these download objects never start a transfer.
    AddTaskResult addTask(const TaskParam&) override { return AddTaskResult::Busy; }
    std::int64_t takeSpeed() override { return 0; }
    std::int64_t doneLength() override { return 0; }
    std::string localFilePath() override { return {}; }
    void stopTask() override {}

   private:
    WatchedEngine& engine_;
  };

  const AppState& state_;
  std::vector<std::string>& steps_;
  // Raised in makeDownload and lowered in each Watched destructor; zero means all download objects
  // are gone.
  int made_ = 0;
};

class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() {
    ApplicationParts parts;
    // A fixed clock keeps the status bar's date text the same on every run.
    parts.clock = [] { return LocalDateTime{2024, 3, 5, 3, 9, 5}; };
    parts.dialogs = &dialogs;
    parts.engine = &engine;
    // A record of each test's own: no test finds the list another one left.
    parts.recordPath = dataFolder.filePath(QStringLiteral("record.sqlite")).toStdString();
    app = std::make_unique<Application>(state, std::move(parts));
  }

  // Two steps mean the engine was made and its last download object was destroyed.
  [[nodiscard]] bool engineReleased() const { return steps.size() == 2; }

  MainWindow& window() { return app->mainWindow(); }
  QPushButton* button(QWidget& parent, const char* name) {
    return parent.findChild<QPushButton*>(QString::fromUtf8(name));
  }
  QLineEdit* edit(QWidget& parent, const char* name) { return parent.findChild<QLineEdit*>(QString::fromUtf8(name)); }

  // Runs the loop with `script` started in it; gives up after kLoopLimitMs.
  void runWith(const std::function<void()>& script) {
    // A zero delay queues the script, so it starts only once run() is inside the event loop.
    QTimer::singleShot(0, script);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Closing every top-level window lets run() return, so a stuck test fails on timedOut instead
    // of hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      timedOut = true;
      for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    });
    watchdog.start(kLoopLimitMs);
    // The tests that use runWith never call start(), so the windows they drive come up inside
    // run().
    exitCode = app->run();
  }

  // The record path is taken from this folder in the constructor, so it is declared before app.
  const QTemporaryDir dataFolder;
  test::RecordingDialogs dialogs;
  AppState state;
  std::vector<std::string> steps;
  WatchedEngine engine{state, steps};
  // Declared last, so it is destroyed first, while the engine, steps and state that its exit
  // routine touches still exist.
  std::unique_ptr<Application> app;
  bool timedOut = false;
  int exitCode = -1;
};

TEST_F(ApplicationTest, StartsWithTheDefaultsTheDateAndAnEmptyList) {
  app->start();
  EXPECT_EQ(steps, std::vector<std::string>{"engine made, no window yet"});
  ASSERT_NE(state.taskParam, nullptr);
  // One download object per transfer slot, all made from the single engine.
  EXPECT_EQ(state.downloaders.size(), static_cast<std::size_t>(kMaxTransfersInFlight));
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(state.savePath, fromQString(defaultSaveFolder()));
  EXPECT_EQ(state.savePath, app->toolkit().editText(EditBox::SavePath));
  EXPECT_EQ(window().statusBar()->partText(0), QStringLiteral("2024年3月5日 星期二"));
  EXPECT_EQ(window().statusBar()->partText(1), "");
  EXPECT_EQ(window().statusBar()->partText(2), "");
  EXPECT_EQ(app->toolkit().rowCount(), 0);
  EXPECT_EQ(app->manualAddWindow(), nullptr);
}

TEST_F(ApplicationTest, PatternBoxesOpenWithThePatternsTheHarvestIsWrittenFor) {
  app->start();
  EXPECT_EQ(window().edit(EditBox::PagePattern)->text(),
            QStringLiteral("<a  class='title' target=#引号_blank#引号 href=#引号.*#引号>(.*?)</a>[\\s|\\S]*?"
                           "<source src=#引号(.*?)#引号 type=#引号audio/mpeg#引号>"));
  EXPECT_EQ(window().edit(EditBox::PageNumberRule)->text(),
            QStringLiteral("<span class=#引号ell#引号>...</span><a href=#引号.*#引号>(.*?)</a>"
                           "<a href=#引号.*#引号>下一页</a></div>"));
  EXPECT_EQ(window().edit(EditBox::PagePattern)->cursorPosition(), 0);
}

TEST_F(ApplicationTest, DestroyedWithoutItsLoopItStillRunsTheExitRoutineOnce) {
  app->start();
  // Destroying the app without ever entering the loop must still run the exit routine exactly
  // once.
  app.reset();
  EXPECT_EQ(steps, (std::vector<std::string>{"engine made, no window yet", "engine released in order"}));
  EXPECT_TRUE(state.downloaders.empty());
}

TEST_F(ApplicationTest, ExitRoutineRunsOnceAfterBothWindowsHaveClosed) {
  bool loopAliveWithManualAddOpen = false;
  runWith([&] {
    button(window(), "按钮1")->click();
    window().close();
    // After 50 ms the main window is closed, and the engine must not have been released yet.
    QTimer::singleShot(50, [&] {
      // MainWindow is closed, ManualAddWindow is not: the program goes on.
      loopAliveWithManualAddOpen = !engineReleased();
      app->manualAddWindow()->close();
    });
  });
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(loopAliveWithManualAddOpen);
  EXPECT_EQ(steps, (std::vector<std::string>{"engine made, no window yet", "engine released in order"}));
  EXPECT_EQ(state.taskParam, nullptr);
  EXPECT_TRUE(state.savePath.empty());
  EXPECT_TRUE(state.downloaders.empty());
}

TEST_F(ApplicationTest, ClosingMainWindowAloneEndsTheRun) {
  runWith([&] { window().close(); });
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(engineReleased());
}

TEST_F(ApplicationTest, RunAfterBothWindowsClosedStillEndsWithTheExitRoutine) {
  // Both windows are closed before run() is called; run() must still return 0 and release the
  // engine rather than wait.
  app->start();
  button(window(), "按钮1")->click();
  app->manualAddWindow()->close();
  window().close();
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // With no window left to close, the watchdog quits the loop directly.
  QObject::connect(&watchdog, &QTimer::timeout, [this] {
    timedOut = true;
    QCoreApplication::quit();
  });
  watchdog.start(kLoopLimitMs);
  EXPECT_EQ(app->run(), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(engineReleased());
}

TEST_F(ApplicationTest, ManualAddOpensOneWindowAndBringsItForward) {
  app->start();
  button(window(), "按钮1")->click();
  ManualAddWindow* first = app->manualAddWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->parent(), nullptr);  // a window of its own, without an owner
  edit(*first, "编辑框1")->setText("typed");

  // Minimizing and then clicking again checks that the same window is restored with its text, not
  // replaced.
  first->showMinimized();
  button(window(), "按钮1")->click();
  EXPECT_EQ(app->manualAddWindow(), first);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_EQ(edit(*first, "编辑框1")->text(), "typed");
  int manualAddWindows = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) manualAddWindows += qobject_cast<ManualAddWindow*>(w) ? 1 : 0;
  EXPECT_EQ(manualAddWindows, 1);

  // Closed, it is destroyed; opened again, it is new and empty.
  QPointer<ManualAddWindow> closed = first;
  first->close();
  // Flushing deferred deletions lets a deletion scheduled by the close take effect before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());
  EXPECT_EQ(app->manualAddWindow(), nullptr);
  button(window(), "按钮1")->click();
  ASSERT_NE(app->manualAddWindow(), nullptr);
  EXPECT_EQ(edit(*app->manualAddWindow(), "编辑框1")->text(), "");
}

TEST_F(ApplicationTest, AddButtonAppendsTheTypedRowAndEmptiesTheBoxes) {
  app->start();
  Toolkit& ui = app->toolkit();
  // Two existing rows give the added row index 2 and id "3".
  ui.setCell(ui.appendRow(), kColumnId, "1");
  ui.setCell(ui.appendRow(), kColumnId, "2");
  button(window(), "按钮1")->click();
  ManualAddWindow& add = *app->manualAddWindow();
  QTest::keyClicks(edit(add, "编辑框1"), "rain");
  edit(add, "编辑框1")->insert(QStringLiteral(" 雨声"));
  QTest::keyClicks(edit(add, "编辑框2"), "//127.0.0.1/rain.mp3");
  button(add, "按钮1")->click();

  ASSERT_EQ(ui.rowCount(), 3);
  EXPECT_EQ(ui.cellText(2, kColumnId), "3");
  // The title is stored in the program's text form of the UTF-8 input.
  EXPECT_EQ(ui.cellText(2, kColumnTitle), programText("rain 雨声"));
  EXPECT_EQ(ui.cellText(2, kColumnUrl), "//127.0.0.1/rain.mp3");
  EXPECT_EQ(state.currentRow, 2);
  EXPECT_EQ(add.titleText(), "");
  EXPECT_EQ(add.urlText(), "");
  EXPECT_TRUE(add.isVisible());  // stays open for the next entry
}

TEST_F(ApplicationTest, AddAfterMainWindowClosedKeepsTheTypedTexts) {
  app->start();
  button(window(), "按钮1")->click();
  ManualAddWindow& add = *app->manualAddWindow();
  // Once the main window is closed, adding leaves the list and currentRow (set to 7) untouched and
  // keeps the typed texts.
  window().close();
  edit(add, "编辑框1")->setText("t");
  edit(add, "编辑框2")->setText("u");
  state.currentRow = 7;
  button(add, "按钮1")->click();
  EXPECT_EQ(app->toolkit().rowCount(), 0);
  EXPECT_EQ(state.currentRow, 7);
  EXPECT_EQ(add.titleText(), "t");
  EXPECT_EQ(add.urlText(), "u");
}

TEST_F(ApplicationTest, SaveFolderFollowsTheUsersTypingAndTheBrowser) {
  app->start();
  QLineEdit* box = window().edit(EditBox::SavePath);
  box->setFocus();
  // Moves the cursor to the end without selecting, so the Backspace removes the last character.
  box->end(false);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(state.savePath, fromQString(box->text()));
  QTest::keyClicks(box, "x");
  EXPECT_EQ(fromQString(box->text()), state.savePath);
  EXPECT_EQ(state.savePath.back(), 'x');  // no slash added to a typed folder

  // A write by the program is not an edit.
  app->toolkit().setEditText(EditBox::SavePath, "/elsewhere/");
  EXPECT_EQ(state.savePath.back(), 'x');

  // The first browse answer gives a folder that is stored with a trailing slash; the empty second
  // answer puts back the default folder.
  dialogs.folderAnswers = {programText("/srv/音效"), ""};
  button(window(), "按钮_浏览")->click();
  EXPECT_EQ(box->text(), QStringLiteral("/srv/音效/"));
  EXPECT_EQ(state.savePath, programText("/srv/音效/"));
  button(window(), "按钮_浏览")->click();
  EXPECT_EQ(box->text(), defaultSaveFolder());
  EXPECT_EQ(state.savePath, fromQString(defaultSaveFolder()));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ApplicationTest, ClearButtonEmptiesTheList) {
  app->start();
  Toolkit& ui = app->toolkit();
  for (int i = 0; i < 3; ++i) ui.appendRow();
  state.totalCount = 3;
  button(window(), "按钮_清空")->click();
  EXPECT_EQ(ui.rowCount(), 0);
  // Clearing the list leaves totalCount as it was.
  EXPECT_EQ(state.totalCount, 3);
}

}  // namespace
}  // namespace sfx
