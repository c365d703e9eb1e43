// The words a reason is told in: Chinese, with the number its code needs,
// and the library's own words after them for whoever reports a fault.
#include "ui/reason_words.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

std::string P(const char* utf8) { return utf8ToGb18030(utf8).text; }

TEST(ReasonWords, EachCodeIsToldInChinese) {
  struct Case {
    const char* name;
    FailureReason reason;
    const char* expected;  // UTF-8
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"404", {ReasonCode::HttpStatus, 404}, "服务器上没有这个文件：HTTP 404"},
      {"403", {ReasonCode::HttpStatus, 403}, "服务器拒绝：HTTP 403"},
      {"407", {ReasonCode::HttpStatus, 407}, "代理服务器要求登录：HTTP 407"},
      {"500", {ReasonCode::HttpStatus, 500}, "服务器出错：HTTP 500"},
      {"302 without a place", {ReasonCode::HttpStatus, 302}, "服务器没有发来文件：HTTP 302"},
      {"silence", {ReasonCode::Silent, 20000}, "接收超时：20秒内没有收到数据"},
      {"a trickle", {ReasonCode::TooSlow, 1500}, "接收过慢：1.5秒内收到的数据太少"},
      {"reset, with libcurl's words",
       {ReasonCode::ConnectionReset, 0, "Recv failure: Connection reset by peer"},
       "连接被重置 (Recv failure: Connection reset by peer)"},
      {"full disk", {ReasonCode::DiskFull}, "磁盘已满"},
      {"read-only folder", {ReasonCode::ReadOnly, 0, "Read-only file system"}, "目录只读 (Read-only file system)"},
      {"a file in the folder's path", {ReasonCode::NotADirectory}, "路径中有一段不是目录"},
      {"a body past a limit of whole MB", {ReasonCode::TooLong, 200 << 20}, "文件太大，超过了200MB的上限"},
      {"a body past a limit in bytes", {ReasonCode::TooLong, 1000}, "文件太大，超过了1000字节的上限"},
      {"a web page", {ReasonCode::WebPage}, "服务器发来的是网页，不是声音文件"},
      {"the last code", {kLastReasonCode}, "环境变量指定的证书文件无法使用"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasonWords(c.reason), P(c.expected));
  }
}

// A code without words would show an empty tooltip on a failed row.
TEST(ReasonWords, EveryCodeHasWords) {
  for (int number = 1; number <= static_cast<int>(kLastReasonCode); ++number) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(reasonWords({*reasonCodeOfNumber(number)}).empty());
  }
}

}  // namespace
}  // namespace sfx
