/*
 * Keeps a folder under a byte budget: trimFolder lists its regular files with their size and last
 * change, and trimEntries removes the oldest through a callback until the rest fit.
 */
#include "engine/folder_trim.h"

#include <algorithm>
#include <system_error>

#include "platform/file_system.h"
#include "platform/part_file.h"

namespace sfx {

void trimEntries(std::vector<FolderEntry> entries, std::int64_t maxBytes, const std::vector<std::string>& keep,
                 const std::function<bool(const std::string& name)>& remove) {
  std::int64_t total = 0;
  for (const FolderEntry& entry : entries) total += entry.size;
  // Stable, so files with equal times keep the listing's order. Example: sizes 30, 50 and 40,
  // oldest first, with maxBytes 60 give totals of 120, then 90, then 40, and the last file stays.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FolderEntry& a, const FolderEntry& b) { return a.changed < b.changed; });
  for (const FolderEntry& entry : entries) {
    if (total <= maxBytes) return;
    if (std::find(keep.begin(), keep.end(), entry.name) != keep.end()) continue;
    // A failed remove keeps its size counted, so newer files are offered in its place.
    if (remove(entry.name)) total -= entry.size;
  }
}

void trimFolder(const std::string& folder, std::int64_t maxBytes, const std::vector<std::string>& keep) {
  std::vector<FolderEntry> entries;
  std::error_code ec;
  // A listing error ends the loop; whatever was listed so far is still trimmed.
  for (std::filesystem::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const std::uintmax_t size = it->file_size(entryError);
    const std::filesystem::file_time_type changed = it->last_write_time(entryError);
    if (entryError) continue;  // gone meanwhile
    entries.push_back({utf8FromPath(it->path().filename()), static_cast<std::int64_t>(size), changed});
  }
  trimEntries(std::move(entries), maxBytes, keep, [&folder](const std::string& name) {
    // A part file only when no transfer holds it; removing it under its lock keeps a second one from taking it up.
    if (isPartFileName(name)) return removeUnheldPart(folder, name);
    std::error_code removeError;
    return std::filesystem::remove(pathFromUtf8(folder + "/" + name), removeError);
  });
}

}  // namespace sfx
