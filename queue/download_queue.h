// The queue's steps in the program's start-up and exit.
#pragma once

#include "ports/app_state.h"
#include "ports/download.h"

namespace sfx {

// Gives `state` a task record with its start-up values and one empty
// download object of `engine` for each transfer that may run at once.
// `engine` must outlive the queue (releaseDownloadQueue).
void initDownloadQueue(AppState& state, DownloadEngine& engine);

// Releases the record, then destroys the download objects, stopping the
// tasks that still run.
void releaseDownloadQueue(AppState& state);

}  // namespace sfx
