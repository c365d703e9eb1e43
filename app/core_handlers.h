// Connects MainWindow's harvest and download events to their handlers: the
// parse and end-page clicks, the Download click and the queue's two timers.
#pragma once

#include <QObject>

#include "harvest/harvest_context.h"
#include "queue/queue_controller.h"

namespace sfx {

class MainWindow;

class CoreHandlers {
 public:
  // All four must outlive this object; `state` must hold the task record and
  // the engine (initDownloadQueue).
  CoreHandlers(MainWindow& window, Toolkit& ui, AppState& state, PageSource& pages);
  CoreHandlers(const CoreHandlers&) = delete;
  CoreHandlers& operator=(const CoreHandlers&) = delete;

  // The exit routine's first step: the harvest's fetches are cancelled, and
  // engine reports still on their way have no effect from here on.
  void shutdown();

 private:
  HarvestContext harvest_;
  QueueController queue_;
  QObject receiver_;  // the connections' context: they end with this object
};

}  // namespace sfx
