#include "queue/audition.h"

#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "queue/row_request.h"
#include "queue/saved_file.h"
#include "queue/sound_check.h"
#include "queue/target_name.h"
#include "text/play_time.h"

namespace sfx {
namespace {

// The name after a path's last "/" (program texts: no GB18030 character
// but "/" itself has the byte 0x2F).
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

Audition::Audition(Toolkit& ui, AppState& state, SoundPlayer& player)
    : ui_(ui),
      state_(state),
      player_(player),
      download_(state.engine != nullptr ? state.engine->makeDownload() : nullptr),
      link_(ui, *this) {
  player_.setEvents({
      [this](std::int64_t positionMs) { showPosition(positionMs); },
      [this](std::int64_t lengthMs) {
        if (!sound_) return;
        sound_->lengthMs = lengthMs;
        showPosition(0);
      },
      [this] {
        if (sound_) end(texts_.auditionEnded + sound_->name);
      },
      [this](const FailureReason& reason) {
        if (sound_) fail(reason);
      },
  });
}

Audition::~Audition() { shutdown(); }

void Audition::shutdown() {
  link_.close();
  player_.setEvents({});
  player_.stop();
  sound_.reset();
  // Stops the fetch and waits for its thread: the engine's objects go with the exit routine.
  download_.reset();
  fetching_ = false;
}

int Audition::row() { return sound_ ? ui_.rowOfKey(sound_->row) : -1; }

void Audition::toggle(int row) {
  if (row < 0 || row >= ui_.rowCount()) return;
  if (sound_ && sound_->row == ui_.rowKey(row)) {
    stop();
    return;
  }
  play(row);
}

void Audition::stop() {
  if (!sound_) return;
  end(texts_.auditionStopped + sound_->name);
}

void Audition::end(const std::string& line) {
  player_.stop();
  if (fetchingCurrent()) download_->stopTask();  // its part stays in the cache for a later download
  sound_.reset();
  ui_.setAuditionRow(-1);
  ui_.setStatusText(kStatusAudition, line);
}

void Audition::fail(const FailureReason& reason) { end(texts_.auditionFailed + ui_.reasonText(reason)); }

bool Audition::fetchingCurrent() const {
  return fetching_ && sound_ && sound_->fetchAsked && fetchGeneration_ == sound_->generation;
}

std::string Audition::cacheKey() const { return folderKey(state_.cacheFolder); }

void Audition::play(int row) {
  // Its file is being written; the batch's rules are not the audition's to cross.
  if (underWay(ui_.rowProgress(row).state)) {
    ui_.setStatusText(kStatusAudition, texts_.auditionRefused);
    return;
  }
  if (sound_) end({});
  const std::string url = ui_.cellText(row, kColumnUrl);
  sound_ = Sound{ui_.rowKey(row), ++generations_,
                 nameOf(targetNameFor({}, ui_.cellText(row, kColumnTitle), url).targetPath)};
  const RowSound saved = savedSoundOfRow(ui_, state_.record, state_.savePath, row);
  if (!saved.path.empty()) {
    playFile(saved.path);
    return;
  }
  // Heard before: the cache still has it whole.
  if (state_.record != nullptr && !state_.cacheFolder.empty()) {
    const std::string key = cacheKey();
    if (const std::optional<SavedFile> cached = stillSaved(*state_.record, url, key)) {
      playFile(key + "/" + cached->fileName);
      return;
    }
  }
  ui_.setStatusText(kStatusAudition,
                    (saved.gone ? texts_.auditionFetchingAgain : texts_.auditionFetching) + sound_->name);
  // The download object lets go of an earlier sound's fetch first; its end starts this one.
  if (fetching_) {
    download_->stopTask();
    return;
  }
  startFetch();
}

void Audition::startFetch() {
  if (!sound_ || sound_->phase != Phase::Fetching || sound_->fetchAsked) return;
  const int row = ui_.rowOfKey(sound_->row);
  if (row < 0) {  // deleted meanwhile: nothing to hear
    end({});
    return;
  }
  if (!download_ || state_.cacheFolder.empty()) {
    fail({ReasonCode::Setup});
    return;
  }
  if (const FsResult made = createDirectories(gb18030ToUtf8(state_.cacheFolder).text); made.error != FsError::Ok) {
    fail(failureReason(made));
    return;
  }
  const std::string key = cacheKey();
  if (!std::exchange(partsCleaned_, true) && state_.engine != nullptr) {
    // What a killed run left in the cache, unless a listed row will still take it up.
    std::vector<std::string> urls;
    for (int listed = 0; listed < ui_.rowCount(); ++listed) urls.push_back(ui_.cellText(listed, kColumnUrl));
    state_.engine->removeStaleParts(key, urls);
  }
  TaskParam param;
  setRowTask(
      param, ui_, state_.profiles, row,
      targetNameFor(state_.cacheFolder, ui_.cellText(row, kColumnTitle), ui_.cellText(row, kColumnUrl)).targetPath,
      key);
  param.lengthLimit = kAuditionFolderBytes;
  param.stateRoutine = link_.stateRoutine(0);
  param.messageRoutine = link_.messageRoutine(0);
  param.reasonRoutine = link_.reasonRoutine(0);
  switch (download_->addTask(param)) {
    case AddTaskResult::Accepted:
      fetching_ = true;
      fetchGeneration_ = sound_->generation;
      sound_->fetchAsked = true;
      fetchFailure_ = {};
      fetchedPath_.clear();
      return;
    case AddTaskResult::Busy:
      // The earlier fetch has reported its end but its thread is still
      // letting go: asked again once the events waiting have run.
      ui_.postToUiThread([this, generation = sound_->generation] {
        if (sound_ && sound_->generation == generation) startFetch();
      });
      return;
    case AddTaskResult::UnusableUrl:
      fail({ReasonCode::UnusableUrl});
      return;
  }
}

void Audition::playFile(const std::string& pathText) {
  const std::string path = gb18030ToUtf8(pathText).text;
  if (const FailureReason problem = notASound(fileSize(path), fileStart(path, kSoundCheckBytes));
      problem.code != ReasonCode::None) {
    fail(problem);
    return;
  }
  sound_->phase = Phase::Playing;
  ui_.setAuditionRow(ui_.rowOfKey(sound_->row));
  showPosition(0);
  player_.play(path);
}

void Audition::showPosition(std::int64_t positionMs) {
  if (!sound_ || sound_->phase != Phase::Playing) return;
  ui_.setStatusText(kStatusAudition, texts_.auditionPlaying + sound_->name + " " + playTimeText(positionMs) + " / " +
                                         playTimeText(sound_->lengthMs));
}

void Audition::onTransferBegun(int, std::int64_t) {}

void Audition::onRangeTaken(int) {}

void Audition::onTransferFailure(int, FailureReason reason) { fetchFailure_ = std::move(reason); }

void Audition::onTransferRetry(int, FailureReason reason) {
  if (fetchingCurrent())
    ui_.setStatusText(kStatusAudition, texts_.auditionRetrying + sound_->name + " " + ui_.reasonText(reason));
}

void Audition::onTransferSaved(int, std::string path) { fetchedPath_ = std::move(path); }

void Audition::onTransferEnded(int, TransferOutcome outcome, std::int64_t) {
  const bool current = fetchingCurrent();
  fetching_ = false;
  if (current) {
    switch (outcome) {
      case TransferOutcome::Completed:
        if (fetchedPath_.empty()) {
          fail({ReasonCode::NoReasonGiven});
          return;
        }
        // The cache keeps to its size, the sound just fetched kept.
        if (state_.engine != nullptr)
          state_.engine->trimFolder(cacheKey(), kAuditionFolderBytes, {nameOf(fetchedPath_)});
        playFile(fetchedPath_);
        return;
      case TransferOutcome::Failed:
        fail(fetchFailure_.code != ReasonCode::None ? fetchFailure_ : FailureReason{ReasonCode::NoReasonGiven});
        return;
      case TransferOutcome::Stopped:
        return;  // stopped by end(), which has shown its line
    }
  }
  startFetch();  // the sound asked for while an earlier one's fetch let go
}

}  // namespace sfx
