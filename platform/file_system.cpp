/*
 * Answers the queue's file-system questions and moves names between program texts (GB18030), UTF-8
 * and std::filesystem paths. Names enter through pathFromUtf8 and leave through utf8FromPath;
 * folderKey and folderOfFile take and give program texts and convert on each side. Failures come
 * back as an FsResult, which failureReason turns into what the user is told. The size and read
 * helpers answer -1 or a short string instead.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/encoding.h"
#include "platform/system_reason.h"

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

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // A char8_t string is read as UTF-8 on every system (a char string would
  // be read in the Windows code page).
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.generic_u8string();
  return {utf8.begin(), utf8.end()};
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(pathFromUtf8(path), ec);
}

FsResult createDirectories(const std::string& path) {
  if (path.empty()) return {FsError::EmptyPath, {}};
  std::error_code ec;
  std::filesystem::create_directories(pathFromUtf8(path), ec);
  // Success is judged by whether a folder exists afterwards, not by ec.
  if (isDirectory(path)) return {};
  // A path naming a file creates nothing and reports nothing.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return {FsError::NotCreatable, ec.message(), systemReason(ec)};
}

FailureReason failureReason(const FsResult& result) {
  ReasonCode code = ReasonCode::None;
  switch (result.error) {
    case FsError::Ok:
      return {};
    case FsError::EmptyPath:
      code = ReasonCode::NoFolderGiven;
      break;
    case FsError::NotCreatable:
      // The system's more specific cause wins over the general one.
      code = result.cause != ReasonCode::None ? result.cause : ReasonCode::FolderNotCreatable;
      break;
  }
  return {code, 0, utf8ToGb18030(result.detail).text};
}

std::string folderKey(std::string_view folder) {
  std::error_code ec;
  const std::filesystem::path given = pathFromUtf8(gb18030ToUtf8(folder).text);
  std::filesystem::path path = std::filesystem::weakly_canonical(given, ec);
  // When the canonical form fails, a lexical absolute form is used, so that such a folder still
  // gets a key.
  if (ec) path = std::filesystem::absolute(given, ec).lexically_normal();
  // The generic form uses '/', so the trim below sees only '/' separators, on Windows too.
  std::string utf8 = utf8FromPath(path);
  // A root ("/", "C:/") keeps its separator.
  const std::size_t rootLength = utf8FromPath(path.root_path()).size();
  while (utf8.size() > std::max<std::size_t>(rootLength, 1) && utf8.back() == '/') utf8.pop_back();
  return utf8ToGb18030(utf8).text;
}

std::string folderOfFile(std::string_view file) {
  const std::filesystem::path folder = pathFromUtf8(gb18030ToUtf8(file).text).parent_path();
  return folder.empty() ? std::string(".") : utf8ToGb18030(utf8FromPath(folder)).text;
}

std::int64_t fileSize(const std::string& path) {
  if (path.empty()) return -1;
  std::error_code ec;
  const std::filesystem::path file = pathFromUtf8(path);
  // A folder, a missing path and a size error all give -1.
  if (!std::filesystem::is_regular_file(file, ec)) return -1;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

std::string fileStart(const std::string& path, std::size_t bytes) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  std::string start(bytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(bytes));
  // gcount is what was actually read: a 10-byte file asked for 64 bytes gives 10 bytes, and a file
  // that cannot be opened gives an empty string.
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return start;
}

}  // namespace sfx
