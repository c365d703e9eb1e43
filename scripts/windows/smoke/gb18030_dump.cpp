// Writes a GB18030 back end's whole mapping to FILE, to be compared with the
// other back end's (smoke.sh diffs ICU's against glibc's). The program's own
// conversion cases are its encoding tests, run on Linux and under Wine.
//
//   gb18030_dump FILE
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "gb18030.h"

namespace {

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string shown(const std::optional<std::string>& r) { return r ? hex(*r) : "ERR"; }

// Every two-byte code and every four-byte code of the BMP range decoded (the supplementary range is
// computed, not mapped), and every Unicode scalar value encoded.
void dump(const char* path) {
  std::ofstream out(path, std::ios::binary);
  for (int b1 = 0x81; b1 <= 0xFE; ++b1)
    for (int b2 = 0x40; b2 <= 0xFE; ++b2) {
      if (b2 == 0x7F) continue;
      const std::string code{static_cast<char>(b1), static_cast<char>(b2)};
      out << "D " << hex(code) << ' ' << shown(gb18030ToUtf8(code)) << '\n';
    }
  for (long linear = 0; linear < 39420; ++linear) {  // 81308130 .. 8431A439
    long n = linear;
    const char b4 = static_cast<char>(0x30 + n % 10);
    n /= 10;
    const char b3 = static_cast<char>(0x81 + n % 126);
    n /= 126;
    const char b2 = static_cast<char>(0x30 + n % 10);
    const char b1 = static_cast<char>(0x81 + n / 10);
    const std::string code{b1, b2, b3, b4};
    out << "D " << hex(code) << ' ' << shown(gb18030ToUtf8(code)) << '\n';
  }
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    out << "E " << hex(utf8Of(c)) << ' ' << shown(utf8ToGb18030(utf8Of(c))) << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  dump(argv[1]);
  std::printf("%s: mapping written to %s\n", converterName(), argv[1]);
  return 0;
}
