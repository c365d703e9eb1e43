/*
 * Checks the two conversions of RowState, to the word the list shows and to the number the record
 * keeps, for every state and both ways, and checks that out-of-range numbers and inexact words are
 * refused. A second table then checks the three column texts that progressColumnText,
 * rateColumnText and stateColumnText build from a row's state, byte counts and rate.
 */
#include "ports/row_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

// The record keeps the numbers and the list shows the words: neither may
// change under a record or a user.
TEST(RowState, EachStateHasItsWordAndItsKeptNumber) {
  // Each case ties a state to its kept number and its shown word. The word is written in UTF-8 and
  // passes through programText before any comparison.
  struct Case {
    RowState state;
    std::int64_t number;
    const char* word;  // UTF-8
  };
  // The numbers run 0 to 8 in the order the states are listed here, and NotStarted has the empty
  // word.
  const Case cases[] = {
      {RowState::NotStarted, 0, ""},   {RowState::Downloading, 1, "下载"}, {RowState::Paused, 2, "暂停"},
      {RowState::Retrying, 3, "重试"}, {RowState::Completed, 4, "完成"},   {RowState::AlreadySaved, 5, "已下载"},
      {RowState::Failed, 6, "失败"},   {RowState::Stopped, 7, "已停止"},   {RowState::Waiting, 8, "等待"},
  };
  // Each case is checked three ways: state to word, word back to state, and number to state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(stateWord(c.state), programText(c.word));
    EXPECT_EQ(stateOfWord(programText(c.word)), c.state);
    EXPECT_EQ(stateOfNumber(c.number), c.state);
  }
  // 260 would read 4 if it were cut to a byte.
  for (const std::int64_t number : {std::int64_t{-1}, std::int64_t{9}, std::int64_t{255}, std::int64_t{260}})
    EXPECT_EQ(stateOfNumber(number), std::nullopt) << number;
  // The first entry is left in UTF-8 without programText. The others are converted, but are a word
  // with a trailing blank, a prefix of a word, and a dash, so only a whole converted word is
  // matched.
  for (const std::string& text : {std::string("完成"), programText("完成 "), programText("下"), std::string("-")})
    EXPECT_EQ(stateOfWord(text), std::nullopt) << text;
}

// What the columns 下载进度, 下载速度 and 下载状态 show for each kind of row.
TEST(RowProgress, EachColumnShowsTheRowsValue) {
  // A case names a kind of row, gives its progress (state, byte amount, rate in bytes per second)
  // and the three texts its columns should show.
  struct Case {
    const char* name;
    RowProgress progress;
    const char* percentage;
    const char* rate;
    const char* state;  // UTF-8
  };
  // Bytes done and the announced total, with the total absent when the server gave no length.
  const auto amount = [](std::int64_t done, std::optional<std::int64_t> total) {
    return std::optional(TransferAmount{done, total});
  };
  // Worked numbers: 500 of 1000 shows "50.00%", and 3 of 7 shows "42.85%", so the percentage is
  // cut rather than rounded. 1536 B/s shows "1.5KB/S " with a trailing blank. Completed always
  // shows 100%, and 150 of 100 shows "150.00%" without a cap.
  const Case cases[] = {
      {"never started", {}, "", "", ""},
      {"started again: what it got before is not shown", {RowState::NotStarted, amount(5, 10), 9}, "", "", ""},
      {"under way", {RowState::Downloading, amount(500, 1000), 1536}, "50.00%", "1.5KB/S ", "下载"},
      {"under way, a third", {RowState::Downloading, amount(1, 3), 500}, "33.33%", "500B/S", "下载"},
      {"under way, length not announced", {RowState::Downloading, amount(7, std::nullopt), 100}, "-", "100B/S", "下载"},
      {"under way, an empty file", {RowState::Downloading, amount(0, 0), 0}, "0.00%", "0B/S", "下载"},
      {"paused keeps showing its rate", {RowState::Paused, amount(1, 8), 2048}, "12.5%", "2.00KB/S ", "暂停"},
      {"waiting to retry", {RowState::Retrying, amount(250, 1000), 0}, "25.00%", "-", "重试"},
      {"waiting to retry before any tick", {RowState::Retrying, std::nullopt, 0}, "", "-", "重试"},
      {"completed", {RowState::Completed, amount(1, 3), 0}, "100%", "-", "完成"},
      {"completed, length not announced", {RowState::Completed, amount(7, std::nullopt), 0}, "100%", "-", "完成"},
      {"already saved", {RowState::AlreadySaved, std::nullopt, 0}, "100%", "-", "已下载"},
      // No file came of a failed row, however far it got.
      {"failed part of the way", {RowState::Failed, amount(1, 3), 0}, "-", "-", "失败"},
      {"failed before any tick", {RowState::Failed, std::nullopt, 0}, "-", "-", "失败"},
      {"failed, length not announced", {RowState::Failed, amount(7, std::nullopt), 0}, "-", "-", "失败"},
      {"stopped keeps its percentage", {RowState::Stopped, amount(3, 7), 0}, "42.85%", "-", "已停止"},
      {"waiting for another window", {RowState::Waiting, std::nullopt, 0}, "", "-", "等待"},
      {"more than the announced length", {RowState::Downloading, amount(150, 100), 1}, "150.00%", "1B/S", "下载"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progressColumnText(c.progress), c.percentage);
    EXPECT_EQ(rateColumnText(c.progress), c.rate);
    // Only the state column is converted with programText; the percentage and rate texts are
    // compared as plain ASCII.
    EXPECT_EQ(stateColumnText(c.progress), programText(c.state));
  }
}

}  // namespace
}  // namespace sfx
