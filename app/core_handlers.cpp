#include "app/core_handlers.h"

#include <QObject>

#include "harvest/end_page.h"
#include "harvest/listing_harvest.h"
#include "ui/main_window.h"

namespace sfx {

CoreHandlers::CoreHandlers(MainWindow& window, Toolkit& ui, AppState& state, PageSource& pages)
    : harvest_{ui, state, pages}, queue_(ui, state) {
  QObject::connect(&window, &MainWindow::parseClicked, &receiver_, [this] { onParseClick(harvest_); });
  QObject::connect(&window, &MainWindow::endPageClicked, &receiver_, [this] { onEndPageClick(harvest_); });
  QObject::connect(&window, &MainWindow::closed, &receiver_, [this] { onHarvestWindowClosed(harvest_); });
  QObject::connect(&window, &MainWindow::downloadClicked, &receiver_, [this] { queue_.onDownloadClick(); });
  QObject::connect(&window, &MainWindow::retryClicked, &receiver_, [this] { queue_.onRetryClick(); });
  QObject::connect(&window, &MainWindow::dispatchTick, &receiver_, [this] { queue_.onDispatchTick(); });
  QObject::connect(&window, &MainWindow::progressTick, &receiver_, [this] { queue_.onProgressTick(); });
}

void CoreHandlers::shutdown() {
  onHarvestWindowClosed(harvest_);
  queue_.shutdown();
}

}  // namespace sfx
