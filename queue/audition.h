// 试听: a row's sound heard before it is downloaded, or after. Space on a row
// (or 试听 in its menu) plays it, Space again, Esc or 停止试听 stops it, and
// another row's audition stops the first. A row saved by a download plays
// from its file; any other row's sound is fetched through the download
// engine, with the request profile its download would have, into the
// program's cache, where a later download of the row finds the bytes
// (TaskParam::earlierFolderKey). Sound effects are small, so a sound plays
// once it is whole in the cache: no half-fetched sound stops midway, and
// the time to the first sound is a round trip and the transfer.
//
// While a sound plays its row's 下载状态 reads 试听 and status-bar part 1
// its name, position and length; a failure is one line there, with the
// reason in the window's words, and leaves the row, the cache and a running
// batch as they were. Driven on the user-interface thread; the engine's
// reports come through an EngineLink, the player's on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ports/app_state.h"
#include "ports/sound_player.h"
#include "ports/toolkit.h"
#include "queue/engine_link.h"
#include "queue/queue_texts.h"

namespace sfx {

// The cache holds at most this much, oldest sounds going first, and no
// sound larger is fetched into it: sound effects are rarely more than a few
// MB, so this keeps hundreds of them to hear again without a fetch, and no
// "sound" of gigabytes fills the disk.
inline constexpr std::int64_t kAuditionFolderBytes = std::int64_t{200} << 20;

// Status-bar part of MainWindow where the audition shows its sound.
inline constexpr int kStatusAudition = 1;

class Audition final : private TransferEvents {
 public:
  // `state` holds the engine, the record, the profiles, the save folder and
  // the cache folder; the three must outlive the audition.
  Audition(Toolkit& ui, AppState& state, SoundPlayer& player);
  ~Audition() override;  // shuts down
  Audition(const Audition&) = delete;
  Audition& operator=(const Audition&) = delete;

  // The row's sound plays, or stops when it is the one auditioned. A row
  // being downloaded is refused; -1 does nothing.
  void toggle(int row);
  void stop();
  // The row auditioned (its sound fetched or playing); -1 when none.
  [[nodiscard]] int row();

  // The exit routine's: the fetch and the sound stop, the download object
  // goes, and no report of either has an effect from here on.
  void shutdown();

 private:
  enum class Phase { Fetching, Playing };
  struct Sound {
    RowKey row = kNoRow;
    int generation = 0;  // numbers the sounds asked for
    std::string name;    // shown: the title's file name (program text)
    Phase phase = Phase::Fetching;
    bool fetchAsked = false;  // its fetch was given to the download object
    std::int64_t lengthMs = -1;
  };

  void play(int row);
  // The current sound's fetch, once the download object is free.
  void startFetch();
  void playFile(const std::string& pathText);
  void fail(const FailureReason& reason);
  // The sound ends: its row reads its state again and `line` is shown.
  void end(const std::string& line);
  void showPosition(std::int64_t positionMs);
  [[nodiscard]] bool fetchingCurrent() const;
  [[nodiscard]] std::string cacheKey() const;

  void onTransferBegun(int slot, std::int64_t totalLength) override;
  void onRangeTaken(int slot) override;
  void onTransferFailure(int slot, FailureReason reason) override;
  void onTransferRetry(int slot, FailureReason reason) override;
  void onTransferSaved(int slot, std::string path) override;
  void onTransferEnded(int slot, TransferOutcome outcome, std::int64_t bytes) override;

  Toolkit& ui_;
  AppState& state_;
  SoundPlayer& player_;
  const QueueTexts texts_;
  std::unique_ptr<Download> download_;  // the audition's own, beside the batch's
  EngineLink link_;
  std::optional<Sound> sound_;
  int generations_ = 0;
  // The download object holds a task whose end has not been applied, asked
  // for the sound of this generation.
  bool fetching_ = false;
  int fetchGeneration_ = 0;
  FailureReason fetchFailure_;
  std::string fetchedPath_;    // the file the fetch saved (program text)
  bool partsCleaned_ = false;  // the cache's leftover parts have been removed this run
};

}  // namespace sfx
