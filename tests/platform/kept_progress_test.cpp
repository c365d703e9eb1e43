/*
 * Tests how a row's progress (state, transferred amount, rate, failure reason) is turned into a
 * KeptProgress record and read back. Records read back exactly as they were kept. Numbers that
 * break a rule reset the whole row to one never started. Reason codes outside the known range are
 * dropped while state and amount stay. Rows from an earlier layout, kept only as the texts of the
 * progress and state columns, are parsed strictly back into a RowProgress.
 */
#include "platform/kept_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

TEST(KeptProgress, EveryProgressComesBackAsItWasKept) {
  // The cases cover the default row, zero amounts, values past 32 bits (8'589'934'592 is 2^33), an
  // unknown total, and reasons with and without a number or text.
  const RowProgress cases[] = {
      {},
      {RowState::Downloading, TransferAmount{0, 0}, 0},
      {RowState::Downloading, TransferAmount{3'000'000'000, 8'589'934'592}, 1 << 20},
      {RowState::Retrying, TransferAmount{7, std::nullopt}, 0},
      {RowState::Failed, std::nullopt, 0, {ReasonCode::UnusableUrl}},
      {RowState::Failed, TransferAmount{5, 9}, 0, {ReasonCode::HttpStatus, 503}},
      {RowState::Retrying, TransferAmount{5, 9}, 0, {ReasonCode::ConnectionReset, 0, "Recv failure"}},
      {RowState::Waiting, std::nullopt, 0, {ReasonCode::ClaimedElsewhere}},
      {RowState::Stopped, TransferAmount{1, 3}, 0},
      {RowState::AlreadySaved, std::nullopt, 0},
  };
  for (const RowProgress& progress : cases) {
    SCOPED_TRACE(progressColumnText(progress) + " " + stateColumnText(progress));
    EXPECT_EQ(progressOfKept(keptProgress(progress)), progress);
  }
}

// Each case breaks one rule. A done of -2, or a total given with done -1, is rejected, while the
// other tests write -1 in both fields for a row with no amount.
TEST(KeptProgress, NumbersNoProgressGivesReadAsARowNeverStarted) {
  struct Case {
    const char* name;
    KeptProgress kept;
  };
  const Case cases[] = {
      {"unknown state", {9, -1, -1, 0, 0, 0, ""}},
      {"negative state", {-1, -1, -1, 0, 0, 0, ""}},
      {"negative done", {6, -2, -1, 0, 0, 0, ""}},
      {"negative total", {6, 5, -2, 0, 0, 0, ""}},
      {"negative rate", {1, 5, 10, -1, 0, 0, ""}},
      {"a total without an amount", {6, -1, 10, 0, 0, 0, ""}},
      {"a reason, but a broken state", {-1, -1, -1, 0, 8, 0, "x"}},
  };
  // Any broken record gives the whole default RowProgress, never a partly read one.
  for (const Case& c : cases) EXPECT_EQ(progressOfKept(c.kept), RowProgress{}) << c.name;
}

// A later program may know more reasons: the row keeps its state and amount.
TEST(KeptProgress, AReasonNotKnownHereIsDropped) {
  // These values sit just below and just above the known range, plus one far beyond it.
  for (const std::int64_t reason :
       {std::int64_t{-1}, static_cast<std::int64_t>(kLastReasonCode) + 1, std::int64_t{255}}) {
    // State 6 reads back as Failed and fields 1 and 2 as done and total. The reason and its number
    // 7 and text "why" all vanish together.
    EXPECT_EQ(progressOfKept({6, 1, 2, 0, reason, 7, "why"}), (RowProgress{RowState::Failed, TransferAmount{1, 2}, 0}))
        << reason;
  }
}

// A row of the earlier layout shows again what it showed when it was kept,
// but for a failed row's progress, which now reads "-": its amount is kept.
TEST(KeptProgress, ShownTextsReadBackAsTheValueThatShowsThem) {
  struct Case {
    const char* name;
    std::string progress;
    std::string state;  // program text
    RowState expected;
    std::string shownNow;
  };
  // Failed rows now show "-", but their percentage must still be rebuilt as an amount that prints
  // the same text. For example, "37.50%" must come back with its trailing zero.
  const Case cases[] = {
      {"completed", "100%", programText("完成"), RowState::Completed, "100%"},
      {"already saved", "100%", programText("已下载"), RowState::AlreadySaved, "100%"},
      {"failed at a third", "33.33%", programText("失败"), RowState::Failed, "-"},
      {"failed with a cut zero", "37.50%", programText("失败"), RowState::Failed, "-"},
      {"failed at a whole percentage", "50.00%", programText("失败"), RowState::Failed, "-"},
      {"stopped with one decimal", "12.5%", programText("已停止"), RowState::Stopped, "12.5%"},
      {"stopped at nothing", "0.00%", programText("已停止"), RowState::Stopped, "0.00%"},
      {"stopped past the end", "150.00%", programText("已停止"), RowState::Stopped, "150.00%"},
      {"stopped, length not announced", "-", programText("已停止"), RowState::Stopped, "-"},
      {"failed before any tick", "", programText("失败"), RowState::Failed, "-"},
      {"under way", "99.99%", programText("下载"), RowState::Downloading, "99.99%"},
      {"waiting to retry", "0.01%", programText("重试"), RowState::Retrying, "0.01%"},
      {"never started", "", "", RowState::NotStarted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowProgress progress = progressOfShownTexts(c.progress, c.state);
    EXPECT_EQ(progress.state, c.expected);
    EXPECT_EQ(progressColumnText(progress), c.shownNow);
    // Only failed rows with a percentage are checked here, because the column no longer shows it.
    if (c.expected == RowState::Failed && c.progress.ends_with('%')) {
      ASSERT_TRUE(progress.amount && progress.amount->total);
      EXPECT_EQ(percentageText(progress.amount->done, *progress.amount->total), c.progress);
    }
    EXPECT_EQ(stateColumnText(progress), c.state);
    // The old texts carry no rate, so every row read back has rate 0.
    EXPECT_EQ(progress.rate, 0) << "a rate is never read back";
  }
}

// The state word must match the program text exactly; its UTF-8 form or a trailing space fails.
// The percentage must be unsigned digits with one or two decimals after a point, within a bounded
// length.
TEST(KeptProgress, TextsTheListNeverShowedReadAsARowNeverStarted) {
  struct Case {
    const char* name;
    std::string progress;
    std::string state;
  };
  const Case cases[] = {
      {"an unknown word", "50.00%", "done"},
      {"a word in UTF-8", "100%", "完成"},
      {"a word with a space", "100%", programText("完成 ")},
      {"not a number", "abc%", programText("失败")},
      {"no percent sign", "50.00", programText("失败")},
      {"three decimals", "50.001%", programText("失败")},
      {"a point without decimals", "50.%", programText("失败")},
      {"no whole part", ".5%", programText("失败")},
      {"a sign", "-5.00%", programText("失败")},
      {"a rate in the progress column", "1.5KB/S ", programText("失败")},
      {"more digits than any file", "1234567890123%", programText("失败")},
  };
  for (const Case& c : cases) EXPECT_EQ(progressOfShownTexts(c.progress, c.state), RowProgress{}) << c.name;
}

}  // namespace
}  // namespace sfx
