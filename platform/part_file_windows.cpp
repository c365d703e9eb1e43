// The part file's system calls on Windows. Names go to the system as UTF-16;
// the folder is held open (without keeping anyone from changing it) so that
// a folder that is gone fails the way it does on Linux.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/part_file.h"
#include "platform/part_file_name.h"
#include "platform/system_reason.h"

namespace sfx {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// WriteFile takes a DWORD count: larger blocks are written in pieces.
constexpr std::size_t kMaxWritePiece = 1u << 30;

// The system's English text of an error, without its line break; the code
// when the system has no English text.
std::string reason(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = length > 0 ? std::string(text, length) : "Windows error " + std::to_string(error);
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out;
}

FileResult failure(FileError error, const std::string& path, DWORD sysError = GetLastError()) {
  return {error, path + ": " + reason(sysError), systemReason(static_cast<long>(sysError))};
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t heldHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::wstring wide(const std::string& utf8) { return pathFromUtf8(utf8).wstring(); }

// Locks the whole file without waiting; false when another handle (another
// transfer, another instance) holds it. The system lets go of a killed
// process's locks.
bool lockPart(HANDLE file) {
  OVERLAPPED from{};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from) != 0;
}

HANDLE openPart(const std::string& path, DWORD disposition) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link in the part file's place is opened
  // itself, and then refused as no regular file, as O_NOFOLLOW does on Linux.
  return CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(file, &info) != 0 &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::int64_t sizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) != 0 ? size.QuadPart : -1;
}

// Moves the file's end to `length`, longer or shorter.
bool setLength(HANDLE file, std::int64_t length) {
  LARGE_INTEGER to{};
  to.QuadPart = length;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
}

}  // namespace

FileResult PartFile::openFolder(const std::string& targetPath) {
  if (FileResult split = splitTarget(targetPath); split.error != FileError::Ok) return split;
  const std::string folderToOpen = folder_.empty() ? "." : folder_;
  // FILE_FLAG_BACKUP_SEMANTICS is what opens a folder at all.
  const HANDLE folder = CreateFileW(wide(folderToOpen).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return failure(FileError::Create, folderToOpen);
  folderFd_ = heldHandle(folder);
  return {};
}

FileResult PartFile::create(const std::string& targetPath) {
  if (FileResult opened = openFolder(targetPath); opened.error != FileError::Ok) return opened;
  const std::string folderToOpen = folder_.empty() ? "." : folder_;
  for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    std::string name = randomTempName();
    const HANDLE file = openPart(folder_ + name, CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE) {
      fd_ = heldHandle(file);
      tempName_ = std::move(name);
      path_ = folder_ + tempName_;
      // No sweep can remove it while this handle is open (removeUnheldPart);
      // a file system without locks leaves the file unlocked.
      static_cast<void>(lockPart(file));
      return {};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return failure(FileError::Create, folderToOpen, error);
    }
  }
  return failure(FileError::Create, folderToOpen, ERROR_FILE_EXISTS);
}

FileResult PartFile::reopen(const std::string& targetPath, const std::string& partName, std::int64_t bytes) {
  if (FileResult opened = openFolder(targetPath); opened.error != FileError::Ok) return opened;
  const std::string path = folder_ + partName;
  if (!isPartFileName(partName)) return {FileError::Resume, path + ": not a part file's name"};
  const HANDLE file = openPart(path, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return failure(FileError::Resume, path);
  FileResult result;
  if (!lockPart(file)) {
    result = {FileError::InUse, path};
  } else if (!isRegularFile(file) || sizeOf(file) < bytes || bytes < 0) {
    result = {FileError::Resume, path + ": shorter than the " + std::to_string(bytes) + " bytes recorded"};
  } else {
    fd_ = heldHandle(file);
    tempName_ = partName;
    path_ = path;
    written_ = bytes;
    return {};
  }
  CloseHandle(file);  // not ours to remove
  return result;
}

FileResult PartFile::restart() {
  if (!setLength(handleOf(fd_), 0)) return failure(FileError::Resize, path_);
  written_ = 0;
  return {};
}

FileResult PartFile::resize(std::int64_t length) {
  if (!setLength(handleOf(fd_), length)) return failure(FileError::Resize, path_);
  return {};
}

// An OVERLAPPED offset on a handle opened for synchronous use writes there
// and returns once written, whatever the handle's own position.
FileResult PartFile::writeAt(std::int64_t offset, const char* data, std::size_t size) const {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD n = 0;
    const auto piece = static_cast<DWORD>(std::min(size, kMaxWritePiece));
    if (WriteFile(handleOf(fd_), data, piece, &n, &at) == 0) return failure(FileError::Write, path_);
    data += n;
    size -= n;
    offset += n;
  }
  return {};
}

FileResult PartFile::append(const char* data, std::size_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = written_;
  if (size > 0 && SetFilePointerEx(handleOf(fd_), at, nullptr, FILE_BEGIN) == 0) {
    return failure(FileError::Write, path_);
  }
  while (size > 0) {
    DWORD n = 0;
    const auto piece = static_cast<DWORD>(std::min(size, kMaxWritePiece));
    if (WriteFile(handleOf(fd_), data, piece, &n, nullptr) == 0) return failure(FileError::Write, path_);
    data += n;
    size -= n;
    written_ += n;
  }
  return {};
}

FileResult PartFile::closeFile() {
  const HANDLE file = handleOf(fd_);
  fd_ = kNoHandle;
  if (CloseHandle(file) == 0) return failure(FileError::Close, path_);
  return {};
}

PartFile::Claim PartFile::claimAs(const std::string& candidate, FileResult& failed) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a name that is taken.
  if (MoveFileExW(wide(folder_ + tempName_).c_str(), wide(folder_ + candidate).c_str(), 0) != 0) return Claim::Done;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Claim::NameTaken;
  failed = failure(FileError::Claim, folder_ + candidate, error);
  return Claim::Failed;
}

void PartFile::closeFolder() {
  if (folderFd_ != kNoHandle) {
    CloseHandle(handleOf(folderFd_));
    folderFd_ = kNoHandle;
  }
}

void PartFile::discard() {
  // Removed before the handle (and its lock) goes: the file is deleted once
  // the last handle closes, so no other transfer can take it up in between.
  if (folderFd_ != kNoHandle && !committed_ && !kept_ && !tempName_.empty()) {
    DeleteFileW(wide(folder_ + tempName_).c_str());
  }
  if (fd_ != kNoHandle) {
    CloseHandle(handleOf(fd_));
    fd_ = kNoHandle;
  }
  closeFolder();
}

void removeUnheldParts(const std::string& folder, const std::vector<std::string>& keep) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8FromPath(it->path().filename());
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    static_cast<void>(removeUnheldPart(folder, name));
  }
}

bool removeUnheldPart(const std::string& folder, const std::string& name) {
  if (!isPartFileName(name)) return false;
  const std::string path = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
  // Opened without sharing, which fails while any other handle has it open:
  // a transfer has its part open from the moment it makes it, before it
  // locks it, so only a part nobody has open is removed.
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  const bool removed =
      isRegularFile(file) && SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
  CloseHandle(file);
  return removed;
}

}  // namespace sfx
