// sfx-harvester: batch harvester and downloader for a sound-effect site.
#include <QApplication>

#include "app/application.h"
#include "ports/app_state.h"
#include "ui/window_frame.h"

int main(int argc, char** argv) {
  // Outlives every window and the exit routine.
  static sfx::AppState state;

  QApplication toolkit(argc, argv);
  // Names the user's data folder, where the record kept between runs lives.
  QApplication::setApplicationName(QStringLiteral("sfx-harvester"));
  // Ties the windows to the menu entry (sfx-harvester.desktop) on Wayland.
  QApplication::setDesktopFileName(QStringLiteral("sfx-harvester"));
  sfx::setApplicationFont();

  sfx::Application application(state, {});
  return application.run();
}
