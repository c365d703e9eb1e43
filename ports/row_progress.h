// A list row's transfer as a value: its state, how far it got and how fast.
// The program keeps and compares the value; the texts of the list's columns
// 下载进度, 下载速度 and 下载状态 are made from it, for display only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ports/failure_reason.h"
#include "text/rate_text.h"

namespace sfx {

// The record between runs keeps these numbers: never renumber them.
enum class RowState : std::uint8_t {
  NotStarted = 0,    // never started, or started again and not yet under way
  Downloading = 1,   // under way
  Paused = 2,        // another connection took over part of the file
  Retrying = 3,      // a transient failure: the engine tries again after a wait
  Completed = 4,     // saved by this batch
  AlreadySaved = 5,  // saved before and still there: nothing was fetched
  Failed = 6,
  Stopped = 7,
  Waiting = 8,  // another window of the program is fetching the file; this one waits for its end
};

struct RowStateWord {
  RowState state;
  std::string_view word;  // program text (GB18030)
};

// The words of the 下载状态 column, the only place they are written.
inline constexpr RowStateWord kRowStateWords[] = {
    {RowState::NotStarted, ""},
    {RowState::Downloading, "\xCF\xC2\xD4\xD8"},           // 下载
    {RowState::Paused, "\xD4\xDD\xCD\xA3"},                // 暂停
    {RowState::Retrying, "\xD6\xD8\xCA\xD4"},              // 重试
    {RowState::Completed, "\xCD\xEA\xB3\xC9"},             // 完成
    {RowState::AlreadySaved, "\xD2\xD1\xCF\xC2\xD4\xD8"},  // 已下载
    {RowState::Failed, "\xCA\xA7\xB0\xDC"},                // 失败
    {RowState::Stopped, "\xD2\xD1\xCD\xA3\xD6\xB9"},       // 已停止
    {RowState::Waiting, "\xB5\xC8\xB4\xFD"},               // 等待
};

// What 下载状态 reads while the row's sound is auditioned (试听): no state
// of its transfer, which the row keeps meanwhile and shows again after.
inline constexpr std::string_view kAuditionWord = "\xCA\xD4\xCC\xFD";  // 试听

// A row in one of these states has a transfer running for it.
[[nodiscard]] constexpr bool underWay(RowState state) {
  return state == RowState::Downloading || state == RowState::Paused || state == RowState::Retrying;
}

[[nodiscard]] constexpr std::string_view stateWord(RowState state) {
  for (const RowStateWord& entry : kRowStateWords) {
    if (entry.state == state) return entry.word;
  }
  return {};
}

// The state a word of the column names; none for any other text.
[[nodiscard]] constexpr std::optional<RowState> stateOfWord(std::string_view word) {
  for (const RowStateWord& entry : kRowStateWords) {
    if (entry.word == word) return entry.state;
  }
  return std::nullopt;
}

// The state a number kept by the record names; none for any other number.
[[nodiscard]] constexpr std::optional<RowState> stateOfNumber(std::int64_t number) {
  for (const RowStateWord& entry : kRowStateWords) {
    if (static_cast<std::int64_t>(entry.state) == number) return entry.state;
  }
  return std::nullopt;
}

// Bytes of a transfer as a progress tick saw them.
struct TransferAmount {
  std::int64_t done = 0;
  std::optional<std::int64_t> total;  // the whole file's length; none when the server did not announce it
  friend bool operator==(const TransferAmount&, const TransferAmount&) = default;
};

struct RowProgress {
  RowProgress() = default;
  RowProgress(RowState state, std::optional<TransferAmount> amount = std::nullopt, std::int64_t rate = 0,
              FailureReason reason = {})
      : state(state), amount(amount), rate(rate), reason(std::move(reason)) {}

  RowState state = RowState::NotStarted;
  // At the last progress tick of the row's transfer; none before the first.
  // A row that fails, stops or waits to retry keeps it: how far it got.
  std::optional<TransferAmount> amount;
  std::int64_t rate = 0;  // bytes per second, at that tick
  // Why it failed, waits to retry or waits for another window; none otherwise.
  FailureReason reason;
  friend bool operator==(const RowProgress&, const RowProgress&) = default;
};

// 下载进度: the percentage while under way, "-" when the length is unknown,
// "100%" once saved and "-" once failed, as no file came of it; a row
// stopped or waiting keeps what it showed last.
[[nodiscard]] inline std::string progressColumnText(const RowProgress& progress) {
  switch (progress.state) {
    case RowState::NotStarted:
      return {};
    case RowState::Completed:
    case RowState::AlreadySaved:
      return "100%";
    case RowState::Failed:
      return "-";
    case RowState::Downloading:
    case RowState::Paused:
    case RowState::Retrying:
    case RowState::Stopped:
    case RowState::Waiting:
      break;
  }
  if (!progress.amount) return {};
  if (!progress.amount->total) return "-";
  return percentageText(progress.amount->done, *progress.amount->total);
}

// 下载速度: the rate while bytes flow, "-" once they do not.
[[nodiscard]] inline std::string rateColumnText(const RowProgress& progress) {
  switch (progress.state) {
    case RowState::NotStarted:
      return {};
    case RowState::Downloading:
    case RowState::Paused:
      return rateText(progress.rate);
    case RowState::Retrying:
    case RowState::Completed:
    case RowState::AlreadySaved:
    case RowState::Failed:
    case RowState::Stopped:
    case RowState::Waiting:
      return "-";
  }
  return "-";
}

// 下载状态: the state's word.
[[nodiscard]] inline std::string stateColumnText(const RowProgress& progress) {
  return std::string(stateWord(progress.state));
}

}  // namespace sfx
