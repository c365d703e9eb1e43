#include "app/application.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <string>
#include <utility>

#include "app/core_handlers.h"
#include "app/frame_handlers.h"
#include "app/row_actions.h"
#include "app/session_keeper.h"
#include "app/site_settings.h"
#include "engine/curl_engine.h"
#include "engine/curl_page_source.h"
#include "harvest/end_page.h"
#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "platform/sqlite_store.h"
#include "queue/download_queue.h"
#include "ui/main_window.h"
#include "ui/manual_add_window.h"
#include "ui/qt_dialog_presenter.h"
#include "ui/qt_sound_player.h"
#include "ui/qt_text.h"
#include "ui/qt_toolkit.h"
#include "ui/reason_words.h"
#include "ui/site_settings_window.h"

namespace sfx {
namespace {

// The program's icon in every size it was drawn in (app/desktop/icons).
QIcon programIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/sfx-harvester.png").arg(size), QSize(size, size));
  return icon;
}

// Gives the text's memory back, not just its length.
void release(std::string& text) { std::string().swap(text); }

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The record's file in the user's data folder (~/.local/share/sfx-harvester
// on Linux), not in the save folder: it is the program's own.
std::string defaultRecordPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString() + "/record.sqlite";
}

// The audition's cache in the user's cache folder (~/.cache/sfx-harvester
// on Linux): sounds fetched to be heard, which the system may clear.
std::string defaultCacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString() + "/audition";
}

}  // namespace

Application::Application(AppState& state, ApplicationParts parts) : state_(state), parts_(std::move(parts)) {
  dialogs_ = parts_.dialogs;
  if (!dialogs_) {
    ownDialogs_ = std::make_unique<QtDialogPresenter>();
    dialogs_ = ownDialogs_.get();
  }
}

Application::~Application() {
  if (auto routine = std::exchange(atExit_, nullptr)) routine();
  sessionKeeper_.reset();
  coreHandlers_.reset();
  soundPlayer_.reset();
  delete manualAddWindow_.data();
  delete settingsWindow_.data();
  toolkit_.reset();
  mainWindow_.reset();
  ownPageSource_.reset();
  ownEngine_.reset();
  store_.reset();
}

Toolkit& Application::toolkit() const { return *toolkit_; }

ManualAddWindow* Application::manualAddWindow() const { return manualAddWindow_.data(); }

SiteSettingsWindow* Application::settingsWindow() const { return settingsWindow_.data(); }

void Application::start() {
  if (started_) return;
  started_ = true;
  // A failure may be met on the engine's thread; it is shown on this one.
  store_ = std::make_unique<SqliteStore>(
      parts_.recordPath.empty() ? defaultRecordPath() : parts_.recordPath, [this](const StoreFailure& failure) {
        QMetaObject::invokeMethod(
            &uiReceiver_, [this, failure] { showRecordFailure(failure); }, Qt::QueuedConnection);
      });
  state_.record = store_.get();
  state_.profiles = store_.get();
  engine_ = parts_.engine;
  ConnectionPool* connections = nullptr;  // the engine's, when it is the program's own
  if (!engine_) {
    EngineOptions options;
    options.record = store_.get();  // part files resumed, saved files skipped
    auto engine = std::make_unique<CurlEngine>(std::move(options));
    connections = &engine->connections();
    engine_ = engine.get();
    ownEngine_ = std::move(engine);
  }
  for (const SiteProfile& profile : store_->profiles()) engine_->useSiteProfile(profile);
  initDownloadQueue(state_, *engine_);
  pageSource_ = parts_.pageSource;
  if (!pageSource_) {
    ownPageSource_ = std::make_unique<CurlPageSource>(FetchLimits{}, connections, store_.get());
    pageSource_ = ownPageSource_.get();
  }
  atExit_ = [this] { exitRoutine(); };

  QApplication::setWindowIcon(programIcon());
  mainWindow_ = std::make_unique<MainWindow>(
      MainWindowDefaults{fromUtf8(kDefaultPagePatternUtf8), fromUtf8(kEndPagePatternUtf8)});
  toolkit_ = std::make_unique<QtToolkit>(*mainWindow_, *dialogs_);
  connectFrameHandlers();
  state_.cacheFolder = utf8ToGb18030(parts_.cacheFolder.empty() ? defaultCacheFolder() : parts_.cacheFolder).text;
  soundPlayer_ = std::make_unique<QtSoundPlayer>();
  coreHandlers_ = std::make_unique<CoreHandlers>(*mainWindow_, *toolkit_, state_, *pageSource_, *soundPlayer_);
  onMainWindowCreated(*toolkit_, state_, fromQString(defaultSaveFolder()), parts_.clock);
  sessionKeeper_ = std::make_unique<SessionKeeper>(mainWindow_->listModel(), *toolkit_, state_, *store_);
  sessionKeeper_->restore();
  mainWindow_->show();
}

int Application::run() {
  start();
  // MainWindow and the second windows are independent: the loop runs while any is open.
  QApplication::setQuitOnLastWindowClosed(true);
  // With every window already closed no close would ever end the loop.
  const bool manualAddOpen = manualAddWindow_ && manualAddWindow_->isVisible();
  const bool settingsOpen = settingsWindow_ && settingsWindow_->isVisible();
  if (mainWindow_->isOpen() || manualAddOpen || settingsOpen) QApplication::exec();
  if (auto routine = std::exchange(atExit_, nullptr)) routine();
  return 0;
}

void Application::connectFrameHandlers() {
  MainWindow* window = mainWindow_.get();
  QObject::connect(window, &MainWindow::browseClicked, window,
                   [this] { onBrowseClick(*toolkit_, *dialogs_, state_, fromQString(defaultSaveFolder())); });
  QObject::connect(window, &MainWindow::saveFolderEdited, window, [this] { onSaveFolderEdited(*toolkit_, state_); });
  QObject::connect(window, &MainWindow::clearClicked, window, [this] { onClearClick(*toolkit_); });
  QObject::connect(window, &MainWindow::manualAddClicked, window, [this] { openManualAddWindow(); });
  QObject::connect(window, &MainWindow::settingsClicked, window, [this] { openSettingsWindow(); });
  QObject::connect(window, &MainWindow::rowMenuRequested, window, [this] { onRowMenuRequested(*toolkit_); });
  QObject::connect(window, &MainWindow::rowActionChosen, window,
                   [this](RowAction action) { onRowAction(*toolkit_, *dialogs_, state_, action); });
  QObject::connect(window, &MainWindow::rowDoubleClicked, window,
                   [this](int row) { onRowDoubleClick(*toolkit_, *dialogs_, row); });
}

void Application::openManualAddWindow() {
  // A window closed inside a nested event loop is hidden but not yet deleted.
  if (manualAddWindow_ && manualAddWindow_->isVisible()) {
    if (manualAddWindow_->isMinimized()) manualAddWindow_->showNormal();
    manualAddWindow_->raise();
    manualAddWindow_->activateWindow();
    return;
  }
  auto* window = new ManualAddWindow;  // no owner; deletes itself on close
  QObject::connect(window, &ManualAddWindow::addClicked, window, [this, window] { addManualRow(*window); });
  manualAddWindow_ = window;
  window->show();
}

void Application::openSettingsWindow() {
  if (settingsWindow_ && settingsWindow_->isVisible()) {
    if (settingsWindow_->isMinimized()) settingsWindow_->showNormal();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
    return;
  }
  auto* window = new SiteSettingsWindow;  // no owner; deletes itself on close
  QObject::connect(window, &SiteSettingsWindow::hostChosen, window,
                   [this, window] { showSiteProfile(*window, store_.get(), window->form().host); });
  QObject::connect(window, &SiteSettingsWindow::importCookiesClicked, window,
                   [this, window] { onImportCookiesClick(*window, *dialogs_); });
  QObject::connect(window, &SiteSettingsWindow::clearCookiesClicked, window,
                   [window] { onClearCookiesClick(*window); });
  QObject::connect(window, &SiteSettingsWindow::saveClicked, window, [this, window] {
    static_cast<void>(onSaveProfileClick(*window, *dialogs_, store_.get(), engine_, toolkit_->editText(EditBox::Link)));
  });
  showSiteProfile(*window, store_.get(), toolkit_->editText(EditBox::Link));
  settingsWindow_ = window;
  window->show();
}

void Application::addManualRow(ManualAddWindow& window) {
  // The typed texts stay when there is no list to add them to.
  if (sfx::addManualRow(*toolkit_, state_, fromQString(window.titleText()), fromQString(window.urlText())))
    window.clearBoxes();
}

// The queue's handlers stop hearing the engine before the record and the
// download objects go; the windows, the handler objects and the engine stay
// until destruction.
void Application::exitRoutine() {
  if (coreHandlers_) coreHandlers_->shutdown();
  if (sessionKeeper_) sessionKeeper_->flush();
  release(state_.savePath);
  releaseDownloadQueue(state_);
}

void Application::showRecordFailure(const StoreFailure& failure) {
  toolkit_->messageBox(programText("下载记录无法使用，本次运行不跳过已下载的文件、不续传，也不保存列表：\n") +
                           programText(failure.path) + "\n" + reasonWords(failureReason(failure)),
                       kIconWarning, programText("提醒"));
}

}  // namespace sfx
