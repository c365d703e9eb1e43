/*
 * Wires MainWindow's harvest, queue, timer and audition signals to the three objects held here,
 * each lambda calling into one of them. Every connection has receiver_ as its context, so they are
 * cut when this object goes and no lambda runs on a destroyed member. shutdown() ends the harvest
 * as a window close would, then stops the audition and the queue, in that order.
 */
#include "app/core_handlers.h"

#include <QObject>

#include "app/row_actions.h"
#include "harvest/end_page.h"
#include "harvest/listing_harvest.h"
#include "ui/main_window.h"

namespace sfx {

CoreHandlers::CoreHandlers(MainWindow& window, Toolkit& ui, AppState& state, PageSource& pages, SoundPlayer& player)
    : harvest_{ui, state, pages}, queue_(ui, state), audition_(ui, state, player) {
  QObject::connect(&window, &MainWindow::parseClicked, &receiver_, [this] { onParseClick(harvest_); });
  QObject::connect(&window, &MainWindow::endPageClicked, &receiver_, [this] { onEndPageClick(harvest_); });
  QObject::connect(&window, &MainWindow::closed, &receiver_, [this] { onHarvestWindowClosed(harvest_); });
  QObject::connect(&window, &MainWindow::downloadClicked, &receiver_, [this] { queue_.onDownloadClick(); });
  QObject::connect(&window, &MainWindow::retryClicked, &receiver_, [this] { queue_.onRetryClick(); });
  // rowActionChosen also reaches onRowAction through Application; each switch acts only on its own
  // actions and returns on the others, so every action is handled once.
  QObject::connect(&window, &MainWindow::rowActionChosen, &receiver_, [this, &ui](RowAction action) {
    switch (action) {
      case RowAction::Retry:
        queue_.retryRows(failedSelectedRows(ui));
        return;
      case RowAction::DownloadSelected:
        queue_.downloadRows(selectedRowKeys(ui));
        return;
      case RowAction::Audition:
        audition_.toggle(ui.currentRow());
        return;
      case RowAction::StopAudition:
        audition_.stop();
        return;
      case RowAction::OpenFile:
      case RowAction::OpenFolder:
      case RowAction::CopyLinks:
      case RowAction::Delete:
        return;  // the frame's (row_actions.h)
    }
  });
  // rowMenuRequested also reaches onRowMenuRequested; this handler enables only the core's
  // actions, passing the auditioned row so 试听 is off for it.
  QObject::connect(&window, &MainWindow::rowMenuRequested, &receiver_,
                   [this, &ui] { enableCoreRowActions(ui, audition_.row()); });
  QObject::connect(&window, &MainWindow::dispatchTick, &receiver_, [this] { queue_.onDispatchTick(); });
  QObject::connect(&window, &MainWindow::progressTick, &receiver_, [this] { queue_.onProgressTick(); });
}

void CoreHandlers::shutdown() {
  onHarvestWindowClosed(harvest_);
  audition_.shutdown();
  queue_.shutdown();
}

}  // namespace sfx
