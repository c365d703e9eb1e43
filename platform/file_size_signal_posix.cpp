/*
 * Ignores SIGXFSZ so that a write past the size limit fails instead of ending the program.
 */
#include <csignal>

#include "platform/file_size_signal.h"

namespace sfx {

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace sfx
