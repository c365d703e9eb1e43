#include "platform/file_system.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/encoding.h"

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

std::string folderKey(std::string_view folder) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(gb18030ToUtf8(folder).text, ec);
  if (ec) path = std::filesystem::absolute(gb18030ToUtf8(folder).text, ec).lexically_normal();
  std::string utf8 = path.string();
  while (utf8.size() > 1 && utf8.back() == '/') utf8.pop_back();
  return utf8ToGb18030(utf8).text;
}

std::int64_t fileSize(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace sfx
