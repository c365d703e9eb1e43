/*
 * Turns a FailureReason into program text for display. fixedWords gives each code's UTF-8 source
 * words. Words converts them all through programText once, on first use, and keeps them in a
 * function-local static. wordsOf either returns the cached text or, for the four codes whose words
 * hold a number, joins converted pieces around that number. reasonWords is the only entry point:
 * it returns nothing for None and adds the detail in parentheses.
 */
#include "ui/reason_words.h"

#include <array>
#include <cstddef>

#include "platform/encoding.h"
#include "text/text_number.h"

namespace sfx {
namespace {

// UTF-8 source text; the codes whose words carry a number are told in full
// by reasonWords and have none here.
const char* fixedWords(ReasonCode code) {
  switch (code) {
    case ReasonCode::None:
    case ReasonCode::HttpStatus:
    case ReasonCode::Silent:
    case ReasonCode::TooSlow:
    case ReasonCode::TooLong:
      // These codes' words are built in wordsOf from reason.number, so their slot in Words::fixed
      // stays an empty text.
      return "";
    case ReasonCode::NoReasonGiven:
      return "下载失败，原因不明";
    case ReasonCode::UnusableUrl:
      return "下载链接无法使用：链接为空、没有主机或协议不受支持";
    case ReasonCode::BadText:
      return "链接或文件名中有无法识别的文字";
    case ReasonCode::Setup:
      return "无法开始传输";
    case ReasonCode::HostNotFound:
      return "找不到服务器";
    case ReasonCode::ConnectFailed:
      return "无法连接服务器";
    case ReasonCode::ConnectTimeout:
      return "连接服务器超时";
    case ReasonCode::ConnectionReset:
      return "连接被重置";
    case ReasonCode::ConnectionBroken:
      return "连接中断";
    case ReasonCode::CutShort:
      return "文件没有传完，连接就断开了";
    case ReasonCode::NoAnswer:
      return "服务器没有回应";
    case ReasonCode::Tls:
      return "安全连接失败";
    case ReasonCode::TooManyRedirects:
      return "重定向次数过多";
    case ReasonCode::Network:
      return "网络错误";
    case ReasonCode::RangeRefused:
      return "服务器发来的片段与请求的不符";
    case ReasonCode::PageTooLarge:
      return "页面过大";
    case ReasonCode::ClaimedElsewhere:
      return "另一个窗口正在下载这个文件";
    case ReasonCode::DiskFull:
      return "磁盘已满";
    case ReasonCode::FileTooLarge:
      return "文件超过了系统允许的大小";
    case ReasonCode::ReadOnly:
      return "目录只读";
    case ReasonCode::AccessDenied:
      return "没有权限";
    case ReasonCode::NotADirectory:
      return "路径中有一段不是目录";
    case ReasonCode::NoSuchFolder:
      return "目录不存在";
    case ReasonCode::NoFolderGiven:
      return "没有填写保存路径";
    case ReasonCode::FolderNotCreatable:
      return "无法创建目录";
    case ReasonCode::BadFileName:
      return "文件名无效";
    case ReasonCode::FileCreate:
      return "无法创建文件";
    case ReasonCode::FileWrite:
      return "无法写入文件";
    case ReasonCode::FileSave:
      return "无法保存文件";
    case ReasonCode::NamesTaken:
      return "文件名及其编号名都已被占用";
    case ReasonCode::PartInUse:
      return "临时文件正被另一个下载使用";
    case ReasonCode::PartGone:
      return "临时文件已不存在或不完整";
    case ReasonCode::RecordOpen:
      return "无法打开下载记录";
    case ReasonCode::RecordDamaged:
      return "下载记录已损坏";
    case ReasonCode::RecordRead:
      return "无法读取下载记录";
    case ReasonCode::RecordWrite:
      return "无法写入下载记录";
    case ReasonCode::NotSound:
      return "无法播放：不是声音文件，或格式不受支持";
    case ReasonCode::EmptyFile:
      return "文件是空的（0字节）";
    case ReasonCode::WebPage:
      return "服务器发来的是网页，不是声音文件";
    case ReasonCode::TrustFile:
      return "环境变量指定的证书文件无法使用";
  }
  // Reached for a value that no case names; such a value gets empty words, as the numbered codes
  // do.
  return "";
}

// The words as program texts, converted once.
struct Words {
  // One slot for each code from 0 to kLastReasonCode, indexed by the code's numeric value;
  // wordsOf's default case reads it with that same index.
  std::array<std::string, static_cast<std::size_t>(kLastReasonCode) + 1> fixed;
  // Pieces that go before or after a number, e.g. silent + "20" + nothingIn for a 20-second
  // silence.
  std::string noSuchFile = programText("服务器上没有这个文件：");
  std::string refused = programText("服务器拒绝：");
  std::string proxyLogin = programText("代理服务器要求登录：");
  std::string serverFailed = programText("服务器出错：");
  std::string noFile = programText("服务器没有发来文件：");
  std::string silent = programText("接收超时：");
  std::string nothingIn = programText("秒内没有收到数据");
  std::string tooSlow = programText("接收过慢：");
  std::string tooLittleIn = programText("秒内收到的数据太少");
  std::string tooLong = programText("文件太大，超过了");
  std::string limitAfter = programText("的上限");

  // Fills every slot, including the empty ones, so that wordsOf can index any code up to
  // kLastReasonCode.
  Words() {
    for (std::size_t code = 0; code < fixed.size(); ++code)
      fixed[code] = programText(fixedWords(static_cast<ReasonCode>(code)));
  }
};

// The language runs this static's constructor once, on the first call, even when several threads
// call at the same time; later calls reuse the converted texts.
const Words& converted() {
  static const Words words;
  return words;
}

// The order of the checks matters: 404/410 and 407 are tested before the general 4xx range. So 404
// gives noSuchFile + "HTTP 404", 403 gives refused, 503 gives serverFailed, and anything else
// (e.g. 200 or 302) gives noFile.
std::string httpStatusWords(const Words& words, std::int64_t status) {
  const std::string code = "HTTP " + intToText(status);
  if (status == 404 || status == 410) return words.noSuchFile + code;  // the server has no such file
  // Only a proxy asks for its own login: the profile lacks its user or password.
  if (status == 407) return words.proxyLogin + code;
  if (status >= 400 && status < 500) return words.refused + code;
  if (status >= 500 && status < 600) return words.serverFailed + code;
  return words.noFile + code;
}

// A time-out kept in milliseconds, told in seconds ("20", "1.5").
std::string secondsText(std::int64_t milliseconds) { return realToText(static_cast<double>(milliseconds) / 1000.0); }

// A limit in bytes, told in whole MB where it is some (1 MB = 1024 × 1024 bytes).
std::string sizeText(std::int64_t bytes) {
  constexpr std::int64_t kMB = 1024 * 1024;
  // Whole MB only for an exact multiple of 1 MB: 2097152 gives "2MB". Both 1500000 and 512 are
  // told in bytes, the first because it is not a multiple of 1 MB, the second because it is below
  // 1 MB.
  return bytes >= kMB && bytes % kMB == 0 ? intToText(bytes / kMB) + "MB" : intToText(bytes) + programText("字节");
}

// Only HttpStatus, Silent, TooSlow and TooLong read reason.number; every other code reads the
// cached table.
std::string wordsOf(const FailureReason& reason) {
  const Words& words = converted();
  switch (reason.code) {
    case ReasonCode::HttpStatus:
      return httpStatusWords(words, reason.number);
    case ReasonCode::Silent:
      return words.silent + secondsText(reason.number) + words.nothingIn;
    case ReasonCode::TooSlow:
      return words.tooSlow + secondsText(reason.number) + words.tooLittleIn;
    case ReasonCode::TooLong:
      return words.tooLong + sizeText(reason.number) + words.limitAfter;
    default:
      return words.fixed[static_cast<std::size_t>(reason.code)];
  }
}

}  // namespace

// None returns empty even when a detail is set.
std::string reasonWords(const FailureReason& reason) {
  if (reason.code == ReasonCode::None) return {};
  std::string text = wordsOf(reason);
  // Nothing is appended for an empty detail; otherwise the detail follows the words as given,
  // after a space.
  if (!reason.detail.empty()) text += " (" + reason.detail + ")";
  return text;
}

}  // namespace sfx
