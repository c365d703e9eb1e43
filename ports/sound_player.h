// The player of the audition (试听): plays one sound file at a time and says
// how it goes, as values. ui/qt_sound_player.h implements it over Qt
// Multimedia; tests use players of their own. Used on the user-interface
// thread only, and its reports come on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ports/failure_reason.h"

namespace sfx {

// What the player reports while a sound plays; positions and lengths in ms.
struct SoundEvents {
  std::function<void(std::int64_t positionMs)> position;
  std::function<void(std::int64_t lengthMs)> length;  // once the player knows it
  std::function<void()> ended;                        // the sound played to its end
  // The sound cannot be played (ReasonCode::NotSound, the player's own
  // words as the detail); nothing more comes of it.
  std::function<void(const FailureReason& reason)> failed;
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Whom the reports go to, from the next sound on.
  virtual void setEvents(SoundEvents events) = 0;
  // Stops the sound playing, if any, and plays the file `path` (UTF-8).
  // Returns at once; the reports follow.
  virtual void play(const std::string& path) = 0;
  // Stops the sound playing; no report of it comes after.
  virtual void stop() = 0;
};

}  // namespace sfx
