/*
 * Builds repeatable pseudo-random sounds, maps expected file names to their bytes by title or by
 * URL, and checks a folder against such a map, whose pointers need the sounds vector kept alive
 * and unchanged.
 */
#include "bench/sound_files.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sfx::bench {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<Sound> makeSounds(int count, std::size_t bytes) {
  std::vector<Sound> sounds;
  sounds.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string data(bytes, '\0');
    // The index, scaled and offset by one, seeds a linear congruential generator whose top 8 bits
    // give each byte, so a given i always yields the same bytes.
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 1;
    for (char& c : data) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
    sounds.push_back({"音效" + std::to_string(i), "/sounds/" + std::to_string(i) + ".wav", std::move(data)});
  }
  return sounds;
}

ExpectedFiles filesByTitle(const std::vector<Sound>& sounds) {
  ExpectedFiles files;
  for (const Sound& sound : sounds) files[sound.title + ".wav"] = &sound.bytes;
  return files;
}

ExpectedFiles filesByUrl(const std::vector<Sound>& sounds) {
  ExpectedFiles files;
  // Only the last path part names the file: "/sounds/3.wav" becomes "3.wav".
  for (const Sound& sound : sounds) files[std::filesystem::path(sound.path).filename().string()] = &sound.bytes;
  return files;
}

bool holdsExactly(std::string_view who, const std::filesystem::path& folder, const ExpectedFiles& expected) {
  const std::string name(who);
  std::size_t seen = 0;
  std::error_code ec;
  // Each entry must be an expected name with equal bytes; since names in a folder are unique, seen
  // equal to the map's size means none is missing. A folder that cannot be opened sets ec and
  // reports 0 of N.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const auto found = expected.find(entry.path().filename().string());
    if (found == expected.end()) {
      std::fprintf(stderr, "%s: unexpected file %s\n", name.c_str(), entry.path().c_str());
      return false;
    }
    if (readFile(entry.path()) != *found->second) {
      std::fprintf(stderr, "%s: %s differs from what was served\n", name.c_str(), entry.path().c_str());
      return false;
    }
    ++seen;
  }
  if (ec || seen != expected.size()) {
    std::fprintf(stderr, "%s: %s holds %zu of %zu files\n", name.c_str(), folder.c_str(), seen, expected.size());
    return false;
  }
  return true;
}

}  // namespace sfx::bench
