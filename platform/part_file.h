// A download's file while it is written: a hidden file beside the target,
// new or one kept from an earlier attempt, which takes the target's name (or
// the first free numbered name) only once the transfer has completed, and
// is removed or kept for resuming otherwise. So a failed or stopped transfer
// never leaves a file under the target's name and an existing file is never
// overwritten. While open, the file is locked (an open-file-description
// lock on Linux, a byte-range lock of the handle on Windows), so that another
// instance of the program neither resumes nor removes it. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ports/failure_reason.h"

namespace sfx {

enum class FileError {
  Ok = 0,
  BadTarget,  // the target path names no file
  Create,     // the folder cannot be opened or the file cannot be made in it
  Resize,     // the full length cannot be given (file-size limit)
  Write,      // disk full, file-size limit, I/O error
  Close,      // a delayed write error reported when the file is closed
  Claim,      // the file could not be given a free name
  InUse,      // a kept part file is locked by another transfer
  Resume,     // a kept part file is gone, shorter than recorded or cannot be opened
};

// What failed, worded to be followed by the path it failed on.
[[nodiscard]] const char* toString(FileError error);

struct FileResult {
  FileError error = FileError::Ok;
  std::string detail;                   // for people: the path, and the system's reason where it gave one
  ReasonCode cause = ReasonCode::None;  // what the system's error tells more than `error`, when it does
};

// For people: what failed, on which path, and why, e.g.
// "cannot write /save/.sfx-a1B2c3.part: File too large"; empty for Ok.
[[nodiscard]] std::string failureText(const FileResult& result);

// What the user is told: the system's cause where it tells one, else what failed.
[[nodiscard]] ReasonCode reasonCode(const FileResult& result);

class PartFile {
 public:
  PartFile() = default;
  ~PartFile();  // removes the file unless it was committed or kept
  // Owns a handle and a file on disk that only it may remove.
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Makes the temporary file in the folder of `targetPath`.
  [[nodiscard]] FileResult create(const std::string& targetPath);
  // Opens the kept part file `partName` in the folder of `targetPath` to go
  // on after its first `bytes` bytes; fails when it is locked, gone or shorter.
  [[nodiscard]] FileResult reopen(const std::string& targetPath, const std::string& partName, std::int64_t bytes);
  // Empties the file: the server sends the whole again.
  [[nodiscard]] FileResult restart();
  // Gives the file its full length before the data arrives.
  [[nodiscard]] FileResult resize(std::int64_t length);
  // Writes the next `size` bytes into place.
  [[nodiscard]] FileResult append(const char* data, std::size_t size);
  // Writes `size` bytes at `offset`, leaving the count of bytes written
  // from the start alone: the ranges of a file fetched in several at once,
  // each from a thread of its own, at offsets that never overlap.
  [[nodiscard]] FileResult writeAt(std::int64_t offset, const char* data, std::size_t size) const;
  // Writes the first `bytes` bytes of the file `sourcePath` next; Resume
  // when it cannot be read (gone, shorter, or locked on Windows).
  [[nodiscard]] FileResult appendFrom(const std::string& sourcePath, std::int64_t bytes);
  // Closes the file and gives it the target's name or the first free
  // numbered one; path() then names the final file.
  [[nodiscard]] FileResult commit();
  // Closes and removes the file.
  void discard();
  // Closes the file and leaves it in place for a later attempt.
  void keep();

  // The temporary file until commit() succeeds, the final file after.
  [[nodiscard]] const std::string& path() const { return path_; }
  // The temporary file's name in its folder; the target's file-name component.
  [[nodiscard]] const std::string& partName() const { return tempName_; }
  [[nodiscard]] const std::string& targetName() const { return targetName_; }
  // Bytes written from the start without a gap.
  [[nodiscard]] std::int64_t written() const { return written_; }

 private:
  // The system's handle of an open file or folder: a descriptor on Linux, a
  // HANDLE on Windows (whose invalid value is -1 too).
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;
  enum class Claim { Done, NameTaken, Failed };

  // Shared by both systems.
  [[nodiscard]] FileResult splitTarget(const std::string& targetPath);
  [[nodiscard]] FileResult claimName();
  // One file per system.
  [[nodiscard]] FileResult openFolder(const std::string& targetPath);
  [[nodiscard]] FileResult closeFile();
  // Gives the closed part file the name `candidate` unless a file has it;
  // `failed` says why it failed.
  [[nodiscard]] Claim claimAs(const std::string& candidate, FileResult& failed);
  void closeFolder();

  Handle folderFd_ = kNoHandle;
  Handle fd_ = kNoHandle;
  std::string folder_;      // with a trailing "/" unless empty
  std::string targetName_;  // the wanted file-name component
  std::string tempName_;
  std::string path_;
  std::int64_t written_ = 0;
  bool committed_ = false;
  bool kept_ = false;
};

// Whether `name` is a part file this program makes (".sfx-XXXXXX.part").
[[nodiscard]] bool isPartFileName(const std::string& name);

// Removes the part files of `folder` (UTF-8) whose names are not in `keep`
// and that no transfer holds locked: left by a killed run, or no longer
// wanted by any row.
void removeUnheldParts(const std::string& folder, const std::vector<std::string>& keep);
// Removes the part file `name` of `folder` (UTF-8) unless a transfer holds
// it locked; true when it is gone.
bool removeUnheldPart(const std::string& folder, const std::string& name);

}  // namespace sfx
