// The audition's player over Qt Multimedia (its GStreamer back end on
// Linux): a QMediaPlayer with a QAudioOutput on the system's default output,
// made afresh for each sound, as Qt 6.4's GStreamer back end misbehaves when
// one player is given another source. Its reports come on the thread that
// made it, the user-interface thread.
#pragma once

#include <functional>

#include "ports/sound_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace sfx {

class QtSoundPlayer final : public SoundPlayer {
 public:
  QtSoundPlayer() = default;
  ~QtSoundPlayer() override;
  QtSoundPlayer(const QtSoundPlayer&) = delete;
  QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

  void setEvents(SoundEvents events) override { events_ = std::move(events); }
  void play(const std::string& path) override;
  void stop() override;

  // The player of the sound playing; null when none plays.
  [[nodiscard]] QMediaPlayer* player() const { return player_; }

 private:
  // Calls `call` when `wanted`, marked as inside a report of the player.
  void report(const std::function<void()>& call, bool wanted);

  SoundEvents events_;
  bool reporting_ = false;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
};

}  // namespace sfx
