// The time from Space on a row to its sound, through the real window on the
// offscreen platform: the row's MP3 of about 300 KB (made here with lame from
// a generated tone) is fetched through the engine into the cache and played
// by Qt Multimedia into a PulseAudio server with a null sink started here.
// Measured from the key press to the player's first position past 0 (its
// sound under way), on the loopback and through the latency proxy's 50 ms
// round trip; each run auditions a sound not heard before, so each fetches.
// Linux: the sound server is a process of its own.
//
// Target: the round trip adds about one round trip for the request and one
// for a new connection to the time on the loopback, the transfer of 300 KB
// being short on either: at most 4 round trips, room for TCP's slow start.
//
// Exit status: 0 when the target is met, 1 when it is missed, 2 when a
// measurement could not be made.

#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "bench/latency_proxy.h"
#include "platform/encoding.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sound_server.h"
#include "tests/ui/recording_dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_sound_player.h"

namespace sfx::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr std::chrono::milliseconds kOneWay{25};
constexpr std::chrono::milliseconds kRoundTrip = 2 * kOneWay;
constexpr int kMaxAddedRoundTrips = 4;
// A run that takes longer has failed.
constexpr std::chrono::seconds kRunLimit{20};
// 128 kbit/s for about 19 s of sound: 300 KB.
constexpr int kSeconds = 19;
constexpr int kSampleRate = 44100;

// An MP3 of a tone, made by lame from raw 16-bit mono PCM; empty when lame failed.
std::string makeMp3(const fs::path& folder) {
  const fs::path raw = folder / "tone.raw", mp3 = folder / "tone.mp3";
  {
    std::ofstream out(raw, std::ios::binary);
    for (int i = 0; i < kSeconds * kSampleRate; ++i) {
      const auto sample = static_cast<std::int16_t>(8000 * std::sin(6.2831853 * 440.0 * i / kSampleRate));
      out.put(static_cast<char>(sample & 0xFF)).put(static_cast<char>((sample >> 8) & 0xFF));
    }
  }
  const std::string command = "lame --silent -r -s 44.1 --bitwidth 16 --signed --little-endian -m m -b 128 '" +
                              raw.string() + "' '" + mp3.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(mp3, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the event loop until `done()` or the limit; false at the limit.
template <typename Done>
bool waitFor(Done done) {
  const auto deadline = Clock::now() + kRunLimit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void pressKey(QWidget& list, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&list, &press);
}

// Space on a new row of `url` to its sound, in ms; none when it never played.
std::optional<double> spaceToSound(Application& app, const std::string& url) {
  Toolkit& ui = app.toolkit();
  const int row = ui.appendRow();
  ui.setCell(row, kColumnTitle, "tone");
  ui.setCell(row, kColumnUrl, url);
  ui.selectRow(row);
  QTableView& list = *app.mainWindow().list();
  list.setFocus();
  const auto start = Clock::now();
  pressKey(list, Qt::Key_Space);
  const auto playing = [&] {
    const QMediaPlayer* player = app.soundPlayer().player();
    return player != nullptr && player->position() > 0;
  };
  if (!waitFor(playing)) return std::nullopt;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  pressKey(list, Qt::Key_Escape);
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int runBenchmark(Application& app, int sitePort) {
  LatencyProxy proxy(sitePort, kOneWay);
  if (!proxy.start()) {
    std::printf("the latency proxy could not listen\n");
    return 2;
  }
  struct Side {
    const char* name;
    int port;
    std::vector<double> ms;
  };
  Side sides[] = {{"loopback", sitePort, {}}, {"50 ms round trip", proxy.port(), {}}};
  for (int run = 0; run < kRuns; ++run) {
    for (Side& side : sides) {
      const std::string url = "http://127.0.0.1:" + std::to_string(side.port) + "/sound/" + std::to_string(side.port) +
                              "-" + std::to_string(run) + ".mp3";
      const std::optional<double> ms = spaceToSound(app, url);
      if (!ms) {
        std::printf("%s: run %d never played\n", side.name, run + 1);
        return 2;
      }
      side.ms.push_back(*ms);
    }
  }
  for (const Side& side : sides) {
    std::printf("%-18s Space to sound: median %.1f ms (first, on a new connection, %.1f ms; fastest %.1f ms)\n",
                side.name, median(side.ms), side.ms.front(), *std::min_element(side.ms.begin(), side.ms.end()));
  }
  const double added = median(sides[1].ms) - median(sides[0].ms);
  const double allowed = static_cast<double>(kMaxAddedRoundTrips * kRoundTrip.count());
  const bool met = added <= allowed;
  std::printf("the round trip adds %.1f ms (at most %.0f ms, %d round trips): %s\n", added, allowed,
              kMaxAddedRoundTrips, met ? "PASS" : "FAIL");
  return met ? 0 : 1;
}

}  // namespace
}  // namespace sfx::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace sfx;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const fs::path folder = fs::temp_directory_path() / ("sfx-audition-bench-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  int status = 2;
  {
    const std::string mp3 = bench::makeMp3(folder);
    test::SoundServer sound(folder / "pulse");
    if (mp3.empty()) {
      std::printf("lame could not make the MP3 (scripts/bench.sh installs it)\n");
    } else if (!sound.ready()) {
      std::printf("pulseaudio did not start:\n%s\n", sound.log().c_str());
    } else {
      std::printf("sound: %zu bytes of MP3\n", mp3.size());
      test::LoopbackServer site;
      site.http().Get("/sound/.*", [&mp3](const httplib::Request&, httplib::Response& response) {
        response.set_content(mp3, "audio/mpeg");
      });
      site.start();
      QApplication toolkit(argc, argv);
      AppState state;
      test::RecordingDialogs dialogs;
      ApplicationParts parts;
      parts.dialogs = &dialogs;
      parts.recordPath = (folder / "record.sqlite").string();
      parts.cacheFolder = (folder / "cache").string();
      Application app(state, std::move(parts));
      app.start();
      status = bench::runBenchmark(app, site.port());
    }
  }
  fs::remove_all(folder);
  return status;
}
