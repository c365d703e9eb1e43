// Qt Multimedia on Windows: a WAV written here is loaded through the Media Foundation back end (its length read
// from the file: the decode path) and played until the player's position passes half a second, which it only does
// while the audio output consumes the samples. Exit status 0: played; 3: loaded with its length but not played;
// 1: not even loaded. With --device the file goes to the player as a byte stream rather than as a file URL.
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Two seconds of a 440 Hz tone, 16-bit mono at 44.1 kHz.
QByteArray toneWav() {
  constexpr int kRate = 44100;
  constexpr int kSamples = kRate * 2;
  QByteArray data;
  auto put32 = [&](quint32 v) { data.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](quint16 v) { data.append(reinterpret_cast<const char*>(&v), 2); };
  data.append("RIFF");
  put32(36 + kSamples * 2);
  data.append("WAVEfmt ");
  put32(16);
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  data.append("data");
  put32(kSamples * 2);
  for (int i = 0; i < kSamples; ++i) put16(static_cast<quint16>(static_cast<qint16>(8000 * std::sin(i * 0.0627))));
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString path = QStringLiteral("tone.wav");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(toneWav()) < 0) return 2;
  file.close();

  QMediaPlayer player;
  QAudioOutput output;
  player.setAudioOutput(&output);
  int rc = 1;
  QString error;
  QObject::connect(&player, &QMediaPlayer::errorOccurred, [&](QMediaPlayer::Error, const QString& text) {
    error = text;
    app.quit();
  });
  QObject::connect(&player, &QMediaPlayer::positionChanged, [&](qint64 position) {
    if (position < 500) return;
    rc = 0;
    app.quit();
  });
  QTimer::singleShot(15000, &app, [&] { app.quit(); });
  QFile source(path);
  if (argc > 1 && std::string(argv[1]) == "--device" && source.open(QIODevice::ReadOnly)) {
    player.setSourceDevice(&source, QUrl(QStringLiteral("tone.wav")));
  } else {
    player.setSource(QUrl::fromLocalFile(path));
  }
  player.play();
  app.exec();
  if (rc != 0 && player.duration() > 0) rc = 3;
  std::printf("%s qt multimedia: duration %lld ms, position %lld ms, status %d%s%s\n",
              rc == 0   ? "OK"
              : rc == 3 ? "LOADED"
                        : "FAIL",
              static_cast<long long>(player.duration()), static_cast<long long>(player.position()),
              static_cast<int>(player.mediaStatus()), error.isEmpty() ? "" : ", error: ", qPrintable(error));
  return rc;
}
