// Qt Widgets on Windows: a window with a Chinese label is shown, painted, saved as a picture (to look at the
// glyphs) and closes itself.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString picture = args.size() > 1 ? args.at(1) : QString();
  const QString text = QString::fromUtf8("音效下载：中文标签 ABC 123");
  QLabel label(text);
  label.setWindowTitle(QString::fromUtf8("冒烟测试"));
  QFont font = label.font();
  font.setPointSize(16);
  label.setFont(font);
  label.resize(480, 80);
  label.show();
  int rc = 1;
  QTimer::singleShot(1500, &app, [&] {
    const bool shown = label.isVisible() && label.text() == text;
    const bool saved = picture.isEmpty() || label.grab().save(picture, "PNG");
    std::printf("%s qt %s: platform %s, label %s, picture %s\n", shown && saved ? "OK" : "FAIL", qVersion(),
                qPrintable(QGuiApplication::platformName()), shown ? "shown" : "missing",
                saved ? "saved" : "not saved");
    std::fflush(stdout);
    rc = shown && saved ? 0 : 1;
    app.quit();
  });
  app.exec();
  return rc;
}
