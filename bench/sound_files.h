// The sound files the download benchmarks serve and check: distinct bytes per
// file, so a file saved under another file's name shows, and the check that a
// folder holds exactly what was served.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sfx::bench {

struct Sound {
  std::string title;  // UTF-8; the row shows it as a program text
  std::string path;   // on the server, "/sounds/N.wav"
  std::string bytes;
};

// `count` sounds of `bytes` bytes each, the same on every run.
std::vector<Sound> makeSounds(int count, std::size_t bytes);

// File name to the contents it must have.
using ExpectedFiles = std::map<std::string, const std::string*>;

// The queue names a file after its row's title, the other tools after the URL.
ExpectedFiles filesByTitle(const std::vector<Sound>& sounds);
ExpectedFiles filesByUrl(const std::vector<Sound>& sounds);

// True when `folder` holds exactly `expected` and nothing else; otherwise
// says on standard error, after `who`, what is wrong.
bool holdsExactly(std::string_view who, const std::filesystem::path& folder, const ExpectedFiles& expected);

}  // namespace sfx::bench
