#include "queue/sound_check.h"

#include <gtest/gtest.h>

#include <string>

namespace sfx {
namespace {

// What a site sends in place of a sound is caught before the player sees
// it; every sound format's first bytes pass.
TEST(SoundCheck, EmptyFilesAndWebPagesAreNoSounds) {
  struct Case {
    const char* name;
    std::int64_t size;
    std::string start;
    ReasonCode expected;
  };
  const Case cases[] = {
      {"0 bytes", 0, "", ReasonCode::EmptyFile},
      {"a page", 120, "<!DOCTYPE html><html>", ReasonCode::WebPage},
      {"a page in capitals after blank lines", 120, "\r\n\n  <HTML><BODY>", ReasonCode::WebPage},
      {"a page with a byte-order mark", 120, "\xEF\xBB\xBF<html>", ReasonCode::WebPage},
      {"an XML error", 80, "<?xml version=\"1.0\"?><Error>", ReasonCode::WebPage},
      {"MP3 with a tag", 4000, "ID3\x04", ReasonCode::None},
      {"MP3 frame", 4000, "\xFF\xFB\x90\x64", ReasonCode::None},
      {"WAV", 4000, "RIFF\x24\x00\x00\x00WAVE", ReasonCode::None},
      {"Ogg", 4000, "OggS", ReasonCode::None},
      {"text that is no page", 30, "hello", ReasonCode::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notASound(c.size, c.start).code, c.expected);
  }
}

}  // namespace
}  // namespace sfx
