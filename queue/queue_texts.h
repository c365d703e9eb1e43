// The download queue's texts: its states, button captions and messages.
#pragma once

#include <string>

#include "platform/encoding.h"

namespace sfx {

// Program texts, converted once.
struct QueueTexts {
  std::string downloading = programText("下载");
  std::string completed = programText("完成");
  std::string alreadySaved = programText("已下载");
  std::string failed = programText("失败");
  std::string stopped = programText("已停止");
  std::string downloadCaption = programText("下载");
  std::string stopCaption = programText("停止");
  std::string paused = programText("暂停");
  std::string full = "100%";
  std::string none = "-";
  std::string notice = programText("提醒");
  std::string nothingToDownload = programText("当前没有选择可下载文件！");
  std::string nothingFailed = programText("当前没有下载失败的文件！");
  std::string badPeriod = programText("检测周期须为大于0的整数（毫秒），请修改后再下载！");
  std::string batchDone = programText("列表文件下载完成！");
  std::string folderFailed = programText("无法创建保存目录：");
  std::string unusableUrl = programText("下载链接无法使用：链接为空、没有主机或协议不受支持");
};

}  // namespace sfx
