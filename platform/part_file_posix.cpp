// The part file's system calls on Linux: everything relative to the open
// folder, so a folder renamed meanwhile never sends a file elsewhere.
#include <fcntl.h>
#include <stdio.h>   // renameat2, RENAME_NOREPLACE
#include <string.h>  // strerrordesc_np
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/part_file.h"
#include "platform/part_file_name.h"
#include "platform/system_reason.h"

namespace sfx {
namespace {

// New files get the usual 0666 less the umask, as any program's new file.
constexpr mode_t kNewFileMode = 0666;

// The English text of an errno value: never translated, always ASCII.
std::string reason(int error) {
  const char* text = strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

FileResult failure(FileError error, const std::string& path, int sysError) {
  return {error, path + ": " + reason(sysError), systemReason(sysError)};
}

// Takes the write lock of an open-file description without waiting; false
// when another description (another transfer, another instance) holds it.
// Such locks are per open file, so two transfers of one process exclude each
// other too, and a killed process lets go of them.
bool lockPart(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// What renameat2 answers on a file system that does not take its flags.
bool noReplaceUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
// What link answers on a file system without hard links.
bool linkUnsupported(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

// How a name is taken without replacing a file that has it; the first that
// the file system supports wins.
enum class ClaimMethod {
  RenameNoReplace,  // renameat2: atomic, most local file systems
  Link,             // link + unlink: atomic, file systems without renameat2 flags
  Placeholder,      // create the name exclusively, then rename over our own empty file
};

// 0 when `from` now has the name `to`; EEXIST when `to` is taken; else errno.
int claim(int folderFd, const std::string& from, const std::string& to, ClaimMethod& method) {
  if (method == ClaimMethod::RenameNoReplace) {
    if (renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!noReplaceUnsupported(errno)) return errno;
    method = ClaimMethod::Link;
  }
  if (method == ClaimMethod::Link) {
    if (linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) == 0) {
      unlinkat(folderFd, from.c_str(), 0);
      return 0;
    }
    if (!linkUnsupported(errno)) return errno;
    method = ClaimMethod::Placeholder;
  }
  const int placeholder = openat(folderFd, to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (placeholder < 0) return errno;
  close(placeholder);
  if (renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0) return 0;
  const int error = errno;
  unlinkat(folderFd, to.c_str(), 0);
  return error;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

FileResult PartFile::openFolder(const std::string& targetPath) {
  if (FileResult split = splitTarget(targetPath); split.error != FileError::Ok) return split;
  const std::string folderToOpen = folder_.empty() ? "." : folder_;
  folderFd_ = open(folderToOpen.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return failure(FileError::Create, folderToOpen, errno);
  return {};
}

FileResult PartFile::create(const std::string& targetPath) {
  if (FileResult opened = openFolder(targetPath); opened.error != FileError::Ok) return opened;
  const std::string folderToOpen = folder_.empty() ? "." : folder_;
  for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    std::string name = randomTempName();
    fd_ = openat(descriptor(folderFd_), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kNewFileMode);
    if (fd_ >= 0) {
      // Another instance sweeping the folder for leftovers may lock and remove
      // the new file before this one locks it; then another name is taken.
      // Where the file system has no locks the file is used unlocked.
      const bool locked = lockPart(descriptor(fd_));
      const bool heldElsewhere = !locked && (errno == EAGAIN || errno == EACCES);
      struct stat info {};
      if (heldElsewhere || (fstat(descriptor(fd_), &info) == 0 && info.st_nlink == 0)) {
        close(descriptor(fd_));
        fd_ = kNoHandle;
        continue;
      }
      tempName_ = std::move(name);
      path_ = folder_ + tempName_;
      return {};
    }
    if (errno != EEXIST) return failure(FileError::Create, folderToOpen, errno);
  }
  return failure(FileError::Create, folderToOpen, EEXIST);
}

FileResult PartFile::reopen(const std::string& targetPath, const std::string& partName, std::int64_t bytes) {
  if (FileResult opened = openFolder(targetPath); opened.error != FileError::Ok) return opened;
  const std::string path = folder_ + partName;
  if (!isPartFileName(partName)) return {FileError::Resume, path + ": not a part file's name"};
  fd_ = openat(descriptor(folderFd_), partName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return failure(FileError::Resume, path, errno);
  struct stat info {};
  FileResult result;
  if (!lockPart(descriptor(fd_))) {
    result = {FileError::InUse, path};
  } else if (fstat(descriptor(fd_), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < bytes || bytes < 0) {
    result = {FileError::Resume, path + ": shorter than the " + std::to_string(bytes) + " bytes recorded"};
  } else {
    tempName_ = partName;
    path_ = path;
    written_ = bytes;
    return {};
  }
  close(descriptor(fd_));  // not ours to remove
  fd_ = kNoHandle;
  return result;
}

FileResult PartFile::restart() {
  if (ftruncate(descriptor(fd_), 0) != 0) return failure(FileError::Resize, path_, errno);
  written_ = 0;
  return {};
}

FileResult PartFile::resize(std::int64_t length) {
  if (ftruncate(descriptor(fd_), static_cast<off_t>(length)) != 0) {
    return failure(FileError::Resize, path_, errno);
  }
  return {};
}

FileResult PartFile::append(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = pwrite(descriptor(fd_), data, size, static_cast<off_t>(written_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(FileError::Write, path_, errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += n;
  }
  return {};
}

FileResult PartFile::writeAt(std::int64_t offset, const char* data, std::size_t size) const {
  while (size > 0) {
    const ssize_t n = pwrite(descriptor(fd_), data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(FileError::Write, path_, errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return {};
}

FileResult PartFile::closeFile() {
  const int fd = descriptor(fd_);
  fd_ = kNoHandle;
  if (close(fd) != 0) return failure(FileError::Close, path_, errno);
  return {};
}

PartFile::Claim PartFile::claimAs(const std::string& candidate, FileResult& failed) {
  // Each claim finds out afresh what the file system takes: a rare cost, as
  // most names are free at the first try.
  ClaimMethod method = ClaimMethod::RenameNoReplace;
  const int error = claim(descriptor(folderFd_), tempName_, candidate, method);
  if (error == 0) return Claim::Done;
  if (error == EEXIST) return Claim::NameTaken;
  failed = failure(FileError::Claim, folder_ + candidate, error);
  return Claim::Failed;
}

void PartFile::closeFolder() {
  if (folderFd_ >= 0) {
    close(descriptor(folderFd_));
    folderFd_ = kNoHandle;
  }
}

void PartFile::discard() {
  // Removed before the descriptor (and its lock) goes, so that no other
  // transfer can take the file up in between.
  if (folderFd_ >= 0 && !committed_ && !kept_ && !tempName_.empty()) {
    unlinkat(descriptor(folderFd_), tempName_.c_str(), 0);
  }
  if (fd_ >= 0) {
    close(descriptor(fd_));
    fd_ = kNoHandle;
  }
  closeFolder();
}

namespace {

bool removeUnheldPartIn(int folderFd, const std::string& name) {
  if (!isPartFileName(name)) return false;
  const int fd = openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Removed while locked: a transfer that holds it keeps it.
  const bool removed = lockPart(fd) && unlinkat(folderFd, name.c_str(), 0) == 0;
  close(fd);
  return removed;
}

}  // namespace

void removeUnheldParts(const std::string& folder, const std::vector<std::string>& keep) {
  const int folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    static_cast<void>(removeUnheldPartIn(folderFd, name));
  }
  close(folderFd);
}

bool removeUnheldPart(const std::string& folder, const std::string& name) {
  const int folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  const bool removed = removeUnheldPartIn(folderFd, name);
  close(folderFd);
  return removed;
}

}  // namespace sfx
