#include "platform/kept_progress.h"

#include <charconv>
#include <optional>

namespace sfx {
namespace {

constexpr std::int64_t kNone = -1;

// A percentage read back becomes an amount of this many bytes, so that a
// ten-thousandth of a percent is one byte.
constexpr std::int64_t kShownTotal = 1'000'000;
constexpr std::int64_t kHundredthOfPercent = kShownTotal / 10'000;
// The list shows a percentage cut after two decimals from six significant
// digits without their trailing zeros: "37.50%" was cut from one such as
// 37.504. A thousandth of a percent more keeps that zero when it is shown again.
constexpr std::int64_t kCutRest = kHundredthOfPercent / 10;
// More digits than a percentage of a file ever has; keeps the sums below in range.
constexpr std::size_t kMaxWholeDigits = 12;

// Digits only, all of them used.
std::optional<std::int64_t> digitsValue(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxWholeDigits) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// "37.5%", "50.00%", "100%": at most two decimals.
std::optional<TransferAmount> amountOfPercentage(std::string_view text) {
  if (!text.ends_with('%')) return std::nullopt;
  text.remove_suffix(1);
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = digitsValue(text.substr(0, point));
  if (!whole) return std::nullopt;
  std::int64_t hundredths = *whole * 100;
  if (point != std::string_view::npos) {
    const std::string_view decimals = text.substr(point + 1);
    const std::optional<std::int64_t> value = digitsValue(decimals);
    if (!value || decimals.size() > 2) return std::nullopt;
    hundredths += decimals.size() == 1 ? *value * 10 : *value;
    if (decimals.size() == 2) return TransferAmount{hundredths * kHundredthOfPercent + kCutRest, kShownTotal};
  }
  return TransferAmount{hundredths * kHundredthOfPercent, kShownTotal};
}

}  // namespace

KeptProgress keptProgress(const RowProgress& progress) {
  KeptProgress kept;
  kept.state = static_cast<std::int64_t>(progress.state);
  if (progress.amount) {
    kept.done = progress.amount->done;
    kept.total = progress.amount->total.value_or(kNone);
  }
  kept.rate = progress.rate;
  kept.reason = static_cast<std::int64_t>(progress.reason.code);
  kept.reasonNumber = progress.reason.number;
  kept.reasonDetail = progress.reason.detail;
  return kept;
}

RowProgress progressOfKept(const KeptProgress& kept) {
  const std::optional<RowState> state = stateOfNumber(kept.state);
  const bool inRange = kept.done >= kNone && kept.total >= kNone && kept.rate >= 0;
  if (!state || !inRange || (kept.done == kNone && kept.total != kNone)) return {};
  RowProgress progress{*state, std::nullopt, kept.rate};
  if (kept.done != kNone) {
    progress.amount = TransferAmount{kept.done, kept.total == kNone ? std::nullopt : std::optional(kept.total)};
  }
  if (const std::optional<ReasonCode> code = reasonCodeOfNumber(kept.reason); code && *code != ReasonCode::None) {
    progress.reason = FailureReason{*code, kept.reasonNumber, kept.reasonDetail};
  }
  return progress;
}

RowProgress progressOfShownTexts(std::string_view progress, std::string_view state) {
  const std::optional<RowState> shownState = stateOfWord(state);
  if (!shownState) return {};
  RowProgress shown{*shownState, std::nullopt, 0};
  if (progress.empty()) return shown;
  if (progress == "-") {
    shown.amount = TransferAmount{0, std::nullopt};
    return shown;
  }
  shown.amount = amountOfPercentage(progress);
  return shown.amount ? shown : RowProgress{};
}

}  // namespace sfx
