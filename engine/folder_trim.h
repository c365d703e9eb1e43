// A folder kept under a size, as the audition's cache is: its oldest files
// (by their last change) go first, until what is left fits. A file in use
// stays: one the caller names (a sound being played), and a part file a
// transfer holds locked; on Windows, too, any file another program has open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sfx {

struct FolderEntry {
  std::string name;  // in the folder, UTF-8
  std::int64_t size = 0;
  std::filesystem::file_time_type changed;
};

// Removes the entries, oldest first, through `remove` (false: it stays, in
// use) until the others add up to at most `maxBytes`; `keep` are never
// offered. The rule of trimFolder, without a file system.
void trimEntries(std::vector<FolderEntry> entries, std::int64_t maxBytes, const std::vector<std::string>& keep,
                 const std::function<bool(const std::string& name)>& remove);

// The rule applied to the files of `folder` (UTF-8); folders inside it are left alone.
void trimFolder(const std::string& folder, std::int64_t maxBytes, const std::vector<std::string>& keep);

}  // namespace sfx
