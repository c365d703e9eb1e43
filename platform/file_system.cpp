#include "platform/file_system.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace sfx {

const char* toString(FsError error) {
  switch (error) {
    case FsError::Ok:
      return "ok";
    case FsError::EmptyPath:
      return "no folder given";
    case FsError::NotCreatable:
      return "the folder cannot be created";
  }
  return "unknown file-system error";
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

FsResult createDirectories(const std::string& path) {
  if (path.empty()) return {FsError::EmptyPath, {}};
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (isDirectory(path)) return {};
  // A path naming a file creates nothing and reports nothing.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return {FsError::NotCreatable, ec.message()};
}

std::int64_t fileSize(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace sfx
