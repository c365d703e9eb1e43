#include "ui/blocked_close.h"

#include <qpa/qwindowsysteminterface_p.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace sfx {
namespace {

// Sees every event of the window system before the application handles it;
// the only place a close request to a blocked window is still visible.
class BlockedCloseCatcher final : public QWindowSystemEventHandler {
 public:
  bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
    if (event->type == QWindowSystemInterfacePrivate::Close)
      noteIfBlocked(static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window);
    return QWindowSystemEventHandler::sendEvent(event);
  }

 private:
  static void noteIfBlocked(QWindow* target) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!target || !modal || modal == target) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() != target) continue;
      QEvent note(blockedCloseEventType());
      QCoreApplication::sendEvent(widget, &note);
      return;
    }
  }
};

}  // namespace

QEvent::Type blockedCloseEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void catchBlockedCloseRequests() {
  static BlockedCloseCatcher catcher;  // removes itself when the program ends
  // Qt keeps the first handler installed; a second call changes nothing.
  QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&catcher);
}

}  // namespace sfx
