/*
 * Builds the batch's status-bar text. count raises one counter per transfer outcome, and
 * totalsText joins the counts with the rate and the time left when they are given.
 */
#include "queue/batch_totals.h"

#include "platform/encoding.h"
#include "text/rate_text.h"

namespace sfx {
namespace {

std::string number(std::int64_t value) { return std::to_string(value); }

// "45秒", "2分05秒", "3小时07分": two units at most, the smaller padded.
std::string durationText(std::chrono::seconds left) {
  // Seconds are dropped from the hour form: 3725 s gives 3725/3600 = 1 hour and 3725/60 % 60 = 2
  // minutes, so "1小时02分".
  const std::int64_t seconds = left.count();
  const auto two = [](std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  if (seconds < 60) return number(seconds) + programText("秒");
  if (seconds < 3600) return number(seconds / 60) + programText("分") + two(seconds % 60) + programText("秒");
  return number(seconds / 3600) + programText("小时") + two(seconds / 60 % 60) + programText("分");
}

}  // namespace

// Each outcome raises exactly one counter, so ended() grows by one per call.
void BatchTotals::count(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      ++done;
      break;
    case TransferOutcome::Failed:
      ++failed;
      break;
    case TransferOutcome::Stopped:
      ++stopped;
      break;
  }
}

std::string totalsText(const BatchTotals& totals, std::optional<std::int64_t> bytesPerSecond,
                       std::optional<std::chrono::seconds> left, bool stopped) {
  std::string text = programText("共") + number(totals.total) + programText("个：完成") + number(totals.done) +
                     programText("，失败") + number(totals.failed);
  // After a stop, neither the rate nor the time left is shown, even when they are passed.
  if (stopped) return text + programText("，已停止");
  if (bytesPerSecond) {
    std::string rate = rateText(*bytesPerSecond);
    if (!rate.empty() && rate.back() == ' ') rate.pop_back();  // the column's padding is not wanted here
    text += programText("，") + rate;
  }
  if (left) text += programText("，剩余约") + durationText(*left);
  return text;
}

}  // namespace sfx
