#include "platform/private_file.h"

namespace sfx {

// Nothing to narrow: the record lives in the user's own %LOCALAPPDATA%,
// whose folder grants access to that user (and the system's administrators)
// alone, and the files made in it inherit that.
std::error_code makePrivate(const std::string&) { return {}; }

}  // namespace sfx
