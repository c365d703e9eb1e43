// The few file-system facts the queue needs. Paths are UTF-8, handed to the
// system as UTF-8 on Linux and as UTF-16 on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ports/failure_reason.h"

namespace sfx {

enum class FsError {
  Ok = 0,
  EmptyPath,     // no path given
  NotCreatable,  // the folder or one of its parents could not be made
};

[[nodiscard]] const char* toString(FsError error);

struct FsResult {
  FsError error = FsError::Ok;
  std::string detail;                   // the system's reason, UTF-8, for people; empty when Ok
  ReasonCode cause = ReasonCode::None;  // what the system's error tells more than `error`, when it does
};

// What the user is told, with the system's words as a program text.
[[nodiscard]] FailureReason failureReason(const FsResult& result);

// A path from UTF-8 and back, whatever the system's own form of names.
[[nodiscard]] std::filesystem::path pathFromUtf8(std::string_view utf8);
[[nodiscard]] std::string utf8FromPath(const std::filesystem::path& path);

[[nodiscard]] bool isDirectory(const std::string& path);
// Creates the folder with its missing parents; Ok when it exists afterwards.
[[nodiscard]] FsResult createDirectories(const std::string& path);
// Size of the file in bytes, -1 when there is no such file.
[[nodiscard]] std::int64_t fileSize(const std::string& path);
// The first `bytes` bytes of the file, fewer when it is shorter; empty when
// it cannot be read.
[[nodiscard]] std::string fileStart(const std::string& path, std::size_t bytes);

// The folder that holds `file` (program texts), as the system separates
// names (a backslash as well as "/" on Windows); "." when the path names no
// folder.
[[nodiscard]] std::string folderOfFile(std::string_view file);

// The folder (a program text) as the record of saved files names it:
// absolute, with "." and ".." resolved and no separator at the end, so
// "~/Sounds", "~/Sounds/" and "~/x/../Sounds" are one folder. A program text.
[[nodiscard]] std::string folderKey(std::string_view folder);

}  // namespace sfx
