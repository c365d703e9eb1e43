// Test entry for the tests that need a QApplication (ui_tests, app_tests).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "tests/support/hang_watch.h"
#include "tests/support/test_output.h"
#include "ui/window_frame.h"

int main(int argc, char** argv) {
  sfx::test::printAsWritten();
  const sfx::test::HangWatch hangWatch;  // before any thread
  // No display in a test run: the offscreen platform draws into memory.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's data and cache folders of the run are its own: no test reads
  // or writes the record or the cache of the person running the tests.
  const QTemporaryDir dataHome;
  qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
  const QTemporaryDir cacheHome;
  qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("sfx-harvester-test"));
  sfx::setApplicationFont();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
