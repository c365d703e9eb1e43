// Contents for test downloads and the bytes of the files they leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_system.h"

namespace sfx::test {

// `size` bytes that differ with `seed`, so that a file landing under the
// wrong name, or a piece landing at the wrong place, shows.
inline std::string bytesOf(std::size_t size, unsigned seed = 1) {
  std::string data(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

// `size` bytes made of `unit` over and over, the last copy cut short: the
// whole of a large body that a server streams from one small piece.
inline std::string repeatedTo(const std::string& unit, std::size_t size) {
  std::string data;
  data.reserve(size + unit.size());
  while (data.size() < size) data += unit;
  data.resize(size);
  return data;
}

// A new empty folder under the system's temporary folder, named `prefix` and
// a random part; empty when none could be made.
inline std::string makeTempFolder(std::string_view prefix = "sfx-test-") {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
  std::random_device random;
  for (int attempt = 0; !ec && attempt < 100; ++attempt) {
    const std::filesystem::path folder = parent / (std::string(prefix) + std::to_string(random()));
    // false when the name is taken: another try with another name
    if (std::filesystem::create_directory(folder, ec)) {
      const std::u8string utf8 = folder.u8string();
      return std::string(utf8.begin(), utf8.end());
    }
  }
  return {};
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
// A UTF-8 path: a plain std::string would be read in the system's code page
// on Windows, which is not UTF-8.
inline std::string readFile(const std::string& utf8) { return readFile(pathFromUtf8(utf8)); }

inline void writeFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}
inline void writeFile(const std::string& utf8, const std::string& data) { writeFile(pathFromUtf8(utf8), data); }

}  // namespace sfx::test
