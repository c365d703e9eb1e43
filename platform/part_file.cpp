// What the part file does the same on every system; the system calls are in
// part_file_posix.cpp and part_file_windows.cpp.
#include "platform/part_file.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "platform/file_system.h"
#include "platform/part_file_name.h"
#include "text/numbered_name.h"

namespace sfx {
namespace {

// These three constants fix the name's shape, and isPartFileName checks against the same values.
constexpr char kTempPrefix[] = ".sfx-";
constexpr char kTempSuffix[] = ".part";
constexpr int kTempRandomChars = 6;
// What appendFrom reads at a time: few reads for a sound, little memory for a large file.
constexpr std::int64_t kCopyBlock = 256 * 1024;

}  // namespace

std::string randomTempName() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Each thread seeds its own generator once, so concurrent transfers never share engine state.
  thread_local std::mt19937 generator{std::random_device{}()};
  // sizeof counts the terminating NUL, so the last letter's index is sizeof - 2. The 62 letters
  // give indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string name = kTempPrefix;
  for (int i = 0; i < kTempRandomChars; ++i) name += kAlphabet[pick(generator)];
  return name + kTempSuffix;
}

const char* toString(FileError error) {
  switch (error) {
    case FileError::Ok:
      return "ok";
    case FileError::BadTarget:
      return "no file name in the target path";
    case FileError::Create:
      return "cannot create a file in";
    case FileError::Resize:
      return "cannot give its length to";
    case FileError::Write:
      return "cannot write";
    case FileError::Close:
      return "cannot close";
    case FileError::Claim:
      return "cannot save as";
    case FileError::InUse:
      return "another transfer holds";
    case FileError::Resume:
      return "cannot go on with";
  }
  return "unknown file error";
}

std::string failureText(const FileResult& result) {
  // The space is first added to the detail string, because toString returns a const char*.
  return result.error == FileError::Ok ? std::string{} : toString(result.error) + (" " + result.detail);
}

ReasonCode reasonCode(const FileResult& result) {
  switch (result.error) {
    case FileError::Ok:
      return ReasonCode::None;
    case FileError::BadTarget:
      return ReasonCode::BadFileName;
    // A part file that is locked or gone says more than why it could not be opened.
    case FileError::InUse:
      return ReasonCode::PartInUse;
    case FileError::Resume:
      return ReasonCode::PartGone;
    case FileError::Create:
      // The cause, translated from the system's error, names the reason more precisely, so it wins
      // over the generic code.
      return result.cause != ReasonCode::None ? result.cause : ReasonCode::FileCreate;
    case FileError::Resize:
    case FileError::Write:
    case FileError::Close:
      return result.cause != ReasonCode::None ? result.cause : ReasonCode::FileWrite;
    case FileError::Claim:
      return result.cause != ReasonCode::None ? result.cause : ReasonCode::FileSave;
  }
  // Reached only for a value outside the enum's listed cases.
  return ReasonCode::FileWrite;
}

// Whether discard removes the file depends on committed_ and kept_.
PartFile::~PartFile() { discard(); }

FileResult PartFile::splitTarget(const std::string& targetPath) {
  const std::size_t slash = targetPath.rfind('/');
  // folder_ keeps its trailing '/', so folder_ + name forms a path. No slash leaves it empty, and
  // openFolder then opens ".".
  folder_ = slash == std::string::npos ? std::string{} : targetPath.substr(0, slash + 1);
  targetName_ = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  // "." and ".." name folders, not files.
  if (targetName_.empty() || targetName_ == "." || targetName_ == "..") {
    return {FileError::BadTarget, targetPath};
  }
  return {};
}

FileResult PartFile::commit() {
  // Closing first lets a delayed write error stop the commit before the file takes any name.
  if (FileResult closed = closeFile(); closed.error != FileError::Ok) return closed;
  return claimName();
}

FileResult PartFile::claimName() {
  // Tries the names for n = 0 up to kMaxNumberedNames - 1 in turn. A taken name moves on to the
  // next, and any other failure ends the loop at once.
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    const std::string candidate = numberedName(targetName_, n);
    FileResult failed;
    switch (claimAs(candidate, failed)) {
      case Claim::Done:
        committed_ = true;
        path_ = folder_ + candidate;
        // Once the file has its final name, the folder handle is no longer needed. committed_
        // keeps discard from removing the file.
        closeFolder();
        return {};
      case Claim::NameTaken:
        continue;
      case Claim::Failed:
        return failed;
    }
  }
  return {FileError::Claim,
          folder_ + targetName_ + ": it and its numbered names up to (" + std::to_string(kMaxNumberedNames - 1) +
              ") are all taken",
          ReasonCode::NamesTaken};
}

FileResult PartFile::appendFrom(const std::string& sourcePath, std::int64_t bytes) {
  std::ifstream in(pathFromUtf8(sourcePath), std::ios::binary);
  if (!in) return {FileError::Resume, sourcePath + ": cannot be read"};
  // The buffer is the smaller of `bytes` and one block, so a short copy allocates little.
  std::vector<char> block(static_cast<std::size_t>(std::min(bytes, kCopyBlock)));
  for (std::int64_t left = bytes; left > 0;) {
    const std::streamsize wanted = static_cast<std::streamsize>(std::min<std::int64_t>(left, kCopyBlock));
    // A failed read means the source ended before `bytes` or could not be read, and is reported as
    // Resume.
    if (!in.read(block.data(), wanted)) {
      return {FileError::Resume, sourcePath + ": shorter than " + std::to_string(bytes) + " bytes"};
    }
    if (FileResult written = append(block.data(), static_cast<std::size_t>(wanted)); written.error != FileError::Ok)
      return written;
    left -= wanted;
  }
  return {};
}

void PartFile::keep() {
  // Setting kept_ before discard makes discard close the handles without removing the file.
  kept_ = true;
  discard();
}

bool isPartFileName(const std::string& name) {
  // The prefix and suffix of five characters each plus six random characters give a length of 16.
  constexpr std::size_t kLength = sizeof kTempPrefix - 1 + kTempRandomChars + sizeof kTempSuffix - 1;
  // With the length, prefix and suffix fixed, only the six middle characters vary, and they may
  // not contain a slash or backslash.
  return name.size() == kLength && name.rfind(kTempPrefix, 0) == 0 &&
         name.compare(name.size() - (sizeof kTempSuffix - 1), std::string::npos, kTempSuffix) == 0 &&
         name.find_first_of("/\\") == std::string::npos;
}

}  // namespace sfx
