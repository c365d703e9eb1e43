// The one program-wide state record, shared by the handlers of the frame,
// the harvest and the download queue. Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/download.h"
#include "ports/download_record.h"
#include "ports/site_profile.h"
#include "ports/task_param.h"

namespace sfx {

struct AppState {
  std::string savePath;  // the save folder, kept equal to 编辑框_保存路径
  // The audition's cache in the user's cache folder, chosen at start-up;
  // empty: no cache, and no sound can be fetched to be heard.
  std::string cacheFolder;
  std::int32_t currentNumber = 0;        // 1-based number, in the batch, of the next row to start
  std::int32_t totalCount = 0;           // rows in the batch, fixed by the Download click
  std::int32_t currentRow = 0;           // the last row appended to the list
  std::unique_ptr<TaskParam> taskParam;  // made by initDownloadQueue, filled for each transfer
  // One empty download object per transfer that may run at once, made by
  // initDownloadQueue from `engine`, which is not owned here.
  std::vector<std::unique_ptr<Download>> downloaders;
  DownloadEngine* engine = nullptr;
  // What this program saved before, so a batch skips it; not owned, null
  // when nothing is kept between runs.
  TransferRecord* record = nullptr;
  // The sites' request profiles; not owned, null when there are none.
  ProfileRecord* profiles = nullptr;
};

}  // namespace sfx
