// How the test programs print: on Windows each line reaches the output file
// as it is written, as on a terminal, so a test program that dies leaves what
// it had printed, and one that printed nothing never reached main()
// (scripts/windows/wine-run.sh tells the two apart by that).
#pragma once

#include <cstdio>

namespace sfx::test {

inline void printAsWritten() {
#ifdef _WIN32
  // The C runtime buffers a file's output whole, and a crash loses the buffer.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#endif
}

}  // namespace sfx::test
