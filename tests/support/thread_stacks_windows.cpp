#include <cstdio>

#include "tests/support/hang_watch.h"

namespace sfx::test {

// The Windows tests run under Wine, where a process cannot have winedbg
// attach to itself and wait for it; the hung test's name is the report.
// From outside: printf 'attach 0xPID\nbt all\ndetach\nquit\n' | winedbg
void printThreadStacks() { std::fprintf(stderr, "(no stacks under Windows)\n"); }

}  // namespace sfx::test
