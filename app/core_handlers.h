// Connects MainWindow's harvest and download events to their handlers: the
// parse and end-page clicks, the Download click, the retries (按钮_重试 and
// the list's 重试), 下载选中, the queue's two timers and the audition
// (Space, Esc, 试听 and 停止试听).
#pragma once

#include <QObject>

#include "harvest/harvest_context.h"
#include "ports/sound_player.h"
#include "queue/audition.h"
#include "queue/queue_controller.h"

namespace sfx {

class MainWindow;

class CoreHandlers {
 public:
  // All five must outlive this object; `state` must hold the task record and
  // the engine (initDownloadQueue).
  CoreHandlers(MainWindow& window, Toolkit& ui, AppState& state, PageSource& pages, SoundPlayer& player);
  CoreHandlers(const CoreHandlers&) = delete;
  CoreHandlers& operator=(const CoreHandlers&) = delete;

  // The exit routine's first step: the harvest's fetches are cancelled, and
  // engine reports still on their way have no effect from here on.
  void shutdown();

 private:
  HarvestContext harvest_;
  QueueController queue_;
  Audition audition_;
  QObject receiver_;  // the connections' context: they end with this object
};

}  // namespace sfx
