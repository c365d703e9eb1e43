// Test entry for the executables without a window: Google Test's own, with
// a hung test reported and ended (hang_watch.h).
#include <gtest/gtest.h>

#include "tests/support/hang_watch.h"
#include "tests/support/test_output.h"

int main(int argc, char** argv) {
  sfx::test::printAsWritten();
  ::testing::InitGoogleTest(&argc, argv);
  const sfx::test::HangWatch hangWatch;  // before any thread
  return RUN_ALL_TESTS();
}
