// A file only its owner may read or write, for a record that holds
// credentials (cookies, a proxy's password). One file per system.
#pragma once

#include <string>
#include <system_error>

namespace sfx {

// Makes `path` (UTF-8) if it is missing and leaves it, and the companion
// files SQLite keeps beside it ("-wal", "-shm", "-journal") where they
// exist, readable and writable by the owner alone. The error of the system
// when it cannot.
[[nodiscard]] std::error_code makePrivate(const std::string& path);

}  // namespace sfx
