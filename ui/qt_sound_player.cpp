/*
 * Plays one file at a time through a QMediaPlayer and QAudioOutput pair built anew for each play.
 * play first tears down any earlier pair, then connects the player's signals to whatever events_
 * holds when each signal fires, and starts playback. stop disconnects before it deletes, so no
 * later signal reaches events_. report marks the span of a callback so that a stop made from
 * inside it defers deletion to deleteLater instead of freeing the emitting object.
 */
#include "ui/qt_sound_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include "ui/qt_text.h"

namespace sfx {

QtSoundPlayer::~QtSoundPlayer() {
  if (player_ == nullptr) return;
  // Disconnecting first means nothing emitted while the objects are destroyed can reach the
  // lambdas that capture this.
  QObject::disconnect(player_, nullptr, nullptr, nullptr);
  delete player_;
  delete output_;
}

void QtSoundPlayer::play(const std::string& path) {
  stop();
  output_ = new QAudioOutput;
  player_ = new QMediaPlayer;
  player_->setAudioOutput(output_);
  // Each report goes to the events of the moment; a stopped player reports nothing (stop()).
  QObject::connect(player_, &QMediaPlayer::positionChanged, player_, [this](qint64 position) {
    report([&] { events_.position(position); }, events_.position != nullptr);
  });
  QObject::connect(player_, &QMediaPlayer::durationChanged, player_, [this](qint64 length) {
    // A length of zero or less is never passed on.
    report([&] { events_.length(length); }, length > 0 && events_.length != nullptr);
  });
  QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_, [this](QMediaPlayer::MediaStatus status) {
    report([&] { events_.ended(); }, status == QMediaPlayer::EndOfMedia && events_.ended != nullptr);
  });
  QObject::connect(player_, &QMediaPlayer::errorOccurred, player_, [this](QMediaPlayer::Error, const QString& words) {
    report([&] { events_.failed({ReasonCode::NotSound, 0, fromQString(words)}); }, events_.failed != nullptr);
  });
  // The path is decoded as UTF-8 here, not through toQString.
  player_->setSource(QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))));
  player_->play();
}

void QtSoundPlayer::stop() {
  if (player_ == nullptr) return;
  QObject::disconnect(player_, nullptr, nullptr, nullptr);
  player_->stop();
  if (reporting_) {
    // Inside one of the player's own reports: it goes once that has returned.
    player_->deleteLater();
    output_->deleteLater();
  } else {
    delete player_;
    delete output_;
  }
  player_ = nullptr;
  output_ = nullptr;
}

void QtSoundPlayer::report(const std::function<void()>& call, bool wanted) {
  if (!wanted) return;
  reporting_ = true;
  call();
  reporting_ = false;
}

}  // namespace sfx
