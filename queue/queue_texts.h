// The download queue's texts: its button captions and messages, and the
// audition's lines. The words
// of the rows' states are in ports/row_progress.h, those of the reasons in
// ui/reason_words.h.
#pragma once

#include <string>

#include "platform/encoding.h"

namespace sfx {

// Program texts, converted once.
struct QueueTexts {
  std::string downloadCaption = programText("下载");
  std::string stopCaption = programText("停止");
  std::string notice = programText("提醒");
  std::string nothingToDownload = programText("当前没有选择可下载文件！");
  std::string nothingFailed = programText("当前没有下载失败的文件！");
  std::string badPeriod = programText("检测周期须为大于0的整数（毫秒），请修改后再下载！");
  std::string batchDone = programText("列表文件下载完成！");
  std::string failedBefore = programText("其中");
  std::string failedAfter = programText("个失败，可点“重试失败”再下载。");
  std::string folderFailed = programText("无法创建保存目录：");
  // The audition's lines in the status bar.
  std::string auditionPlaying = programText("试听：");
  std::string auditionFetching = programText("正在获取试听：");
  std::string auditionFetchingAgain = programText("已下载的文件已不存在，重新获取试听：");
  std::string auditionRetrying = programText("正在重试获取试听：");
  std::string auditionFailed = programText("试听失败：");
  std::string auditionEnded = programText("试听结束：");
  std::string auditionStopped = programText("已停止试听：");
  std::string auditionRefused = programText("正在下载的行不能试听");
};

}  // namespace sfx
