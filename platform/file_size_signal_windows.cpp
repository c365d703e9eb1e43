#include "platform/file_size_signal.h"

namespace sfx {

void ignoreFileSizeSignal() {}

}  // namespace sfx
