// The program's one owner of its life: start-up in its fixed order, the two
// windows, every handler, and the exit routine once the last window has
// closed. main() and the whole-program tests build the program through it.
// The caller makes the QApplication first (the window toolkit's start-up).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/date_time_text.h"
#include "ports/app_state.h"
#include "ports/download.h"
#include "ports/page_source.h"

namespace sfx {

class CoreHandlers;
class SessionKeeper;
class SqliteStore;
struct StoreFailure;
class DialogPresenter;
class MainWindow;
class ManualAddWindow;
class SiteSettingsWindow;
class QtSoundPlayer;
class QtToolkit;
class Toolkit;

// What a run is made of; an empty member takes the real one. What is passed
// in must outlive the application.
struct ApplicationParts {
  Clock clock = readSystemClock;
  DialogPresenter* dialogs = nullptr;
  DownloadEngine* engine = nullptr;  // the libcurl engine
  PageSource* pageSource = nullptr;  // the libcurl page source
  std::string recordPath;            // UTF-8; the record.sqlite of the user's data folder
  std::string cacheFolder;           // UTF-8; the audition's cache in the user's cache folder
};

class Application {
 public:
  // `state` must outlive the application.
  Application(AppState& state, ApplicationParts parts);
  // Runs the exit routine if the loop never did, then destroys the handlers,
  // the toolkit and the windows, the page source, the engine and last the
  // record: the reverse of start-up.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up, once (run() calls it too): the record kept between runs, the
  // engine, the task record and the download objects, the page source, the
  // exit routine's registration, the windows and the toolkit, the handlers,
  // then MainWindow's created event, the kept list and fields, and
  // MainWindow shown.
  void start();

  // The event loop, until the last of the two windows has closed; then the
  // exit routine, once. Returns 0.
  int run();

  // These exist from start() on.
  [[nodiscard]] MainWindow& mainWindow() const { return *mainWindow_; }
  [[nodiscard]] Toolkit& toolkit() const;
  [[nodiscard]] DialogPresenter& dialogs() const { return *dialogs_; }
  [[nodiscard]] AppState& state() const { return state_; }
  [[nodiscard]] QtSoundPlayer& soundPlayer() const { return *soundPlayer_; }

  // Click of 按钮1 of MainWindow: opens ManualAddWindow, or brings the open one forward.
  void openManualAddWindow();
  // Null while it is closed.
  [[nodiscard]] ManualAddWindow* manualAddWindow() const;

  // Click of 按钮_设置: opens SiteSettingsWindow on the profile of the host
  // in 编辑框_链接, or brings the open one forward.
  void openSettingsWindow();
  // Null while it is closed.
  [[nodiscard]] SiteSettingsWindow* settingsWindow() const;

 private:
  void connectFrameHandlers();
  void addManualRow(ManualAddWindow& window);
  void exitRoutine();
  void showRecordFailure(const StoreFailure& failure);

  AppState& state_;
  ApplicationParts parts_;
  std::unique_ptr<DialogPresenter> ownDialogs_;
  DialogPresenter* dialogs_ = nullptr;
  QObject uiReceiver_;  // reports from other threads are applied on the user-interface thread through it
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<DownloadEngine> ownEngine_;
  DownloadEngine* engine_ = nullptr;
  std::unique_ptr<PageSource> ownPageSource_;
  PageSource* pageSource_ = nullptr;
  std::unique_ptr<MainWindow> mainWindow_;
  std::unique_ptr<QtToolkit> toolkit_;
  std::unique_ptr<QtSoundPlayer> soundPlayer_;
  std::unique_ptr<CoreHandlers> coreHandlers_;
  std::unique_ptr<SessionKeeper> sessionKeeper_;
  QPointer<ManualAddWindow> manualAddWindow_;
  QPointer<SiteSettingsWindow> settingsWindow_;
  std::function<void()> atExit_;  // the registered exit routine, taken when it runs
  bool started_ = false;
};

}  // namespace sfx
