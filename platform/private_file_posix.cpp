#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_file.h"

namespace sfx {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code makePrivate(const std::string& path) {
  // Made with the owner's bits alone, so that no moment passes in which
  // another user could open it; an existing file is narrowed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return lastError();
  const bool narrowed = ::fchmod(fd, kOwnerOnly) == 0;
  const std::error_code error = narrowed ? std::error_code{} : lastError();
  ::close(fd);
  if (error) return error;
  // SQLite gives the files it makes later the database's own bits; these may
  // be left from a run before the record was made private.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (::chmod((path + suffix).c_str(), kOwnerOnly) != 0 && errno != ENOENT) return lastError();
  }
  return {};
}

}  // namespace sfx
