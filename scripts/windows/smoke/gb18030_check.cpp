// Checks a GB18030 back end against the cases the program's encoding tests hold (known forms both ways, invalid
// and cut-off input refused), and with `dump FILE` writes its whole mapping, to be compared with another back end.
#include <cstdio>
#include <fstream>
#include <string>

#include "gb18030.h"

namespace {

// One sequence in both encodings; each form must convert exactly into the other.
struct Pair {
  const char* name;
  std::string utf8;
  std::string gb18030;
};

const Pair kPairs[] = {
    {"ASCII", "abc/0_0_1.mp3", "abc/0_0_1.mp3"},
    {"two-byte Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
    {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92", "\xA3\xB1\xA3\xB2"},
    {"GBK trail byte 0x5C", "\xE6\x98\x9E", "\x95\x5C"},
    {"four-byte BMP U+00A5", "\xC2\xA5", "\x81\x30\x84\x36"},
    {"emoji U+1F600", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},
    {"extension B U+20000", "\xF0\xA0\x80\x80", "\x95\x32\x82\x36"},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "a",
     "\x84\x31\x95\x33"
     "a"},
    {"mixed", "\xE9\x9B\xB7\xE5\xA3\xB0 rain.wav", "\xC0\xD7\xC9\xF9 rain.wav"},
};

// An input that must fail to convert; fromUtf8 picks the direction it is fed to.
struct Invalid {
  const char* name;
  bool fromUtf8;
  std::string input;
};

const Invalid kInvalid[] = {
    {"UTF-8 bad continuation", true, "ok \xC3\x28 ok"},
    {"UTF-8 overlong slash", true,
     "a\xC0\xAF"
     "b"},
    {"UTF-8 surrogate", true,
     "a\xED\xA0\x80"
     "b"},
    {"UTF-8 stray continuation", true,
     "a\x80"
     "b"},
    {"UTF-8 byte 0xFF", true,
     "a\xFF"
     "b"},
    {"UTF-8 cut off after valid text", true, "\xE4\xB8\xAD\xE4\xB8"},
    {"UTF-8 four-byte cut off", true, "x\xF0\x9F\x98"},
    {"GB18030 bad trail byte", false,
     "a\x81\x20"
     "b"},
    {"GB18030 byte 0x80", false,
     "a\x80"
     "b"},
    {"GB18030 byte 0xFF", false,
     "a\xFF"
     "b"},
    {"GB18030 lead byte cut off", false, "\xD6\xD0\xCE"},
    {"GB18030 four-byte cut off", false, "x\x94\x39\xFC"},
};

// Lowercase hex, two digits per byte with no separators, so two back ends' outputs compare as
// plain text.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Encodes one code point by its value range; the dump skips surrogates before calling it.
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

// ERR stands for a failed conversion and cannot be confused with lowercase hex.
std::string shown(const std::optional<std::string>& r) { return r ? hex(*r) : "ERR"; }

// Counts failures rather than stopping at the first, so one run prints every wrong pair and every
// invalid input that converted.
int checkCases() {
  int failures = 0;
  for (const Pair& p : kPairs) {
    const auto gb = utf8ToGb18030(p.utf8);
    const auto back = gb18030ToUtf8(p.gb18030);
    // Each direction starts from the table's own form rather than a round trip, so a mapping wrong
    // the same way both ways still fails.
    if (gb != p.gb18030 || back != p.utf8) {
      std::printf("FAIL %s: to GB18030 %s (want %s), to UTF-8 %s (want %s)\n", p.name, shown(gb).c_str(),
                  hex(p.gb18030).c_str(), shown(back).c_str(), hex(p.utf8).c_str());
      ++failures;
    }
  }
  for (const Invalid& c : kInvalid) {
    const auto r = c.fromUtf8 ? utf8ToGb18030(c.input) : gb18030ToUtf8(c.input);
    if (r) {
      std::printf("FAIL %s: converted to %s instead of failing\n", c.name, hex(*r).c_str());
      ++failures;
    }
  }
  // Empty input must give empty output, not fail; value_or with a non-empty text makes a failure
  // and a non-empty result both count.
  if (!utf8ToGb18030("").value_or("x").empty() || !gb18030ToUtf8("").value_or("x").empty()) {
    std::printf("FAIL empty input\n");
    ++failures;
  }
  return failures;
}

// Every two-byte code and every four-byte code of the BMP range decoded (the supplementary range is
// computed, not mapped), and every Unicode scalar value encoded.
void dump(const char* path) {
  std::ofstream out(path, std::ios::binary);
  for (int b1 = 0x81; b1 <= 0xFE; ++b1)
    for (int b2 = 0x40; b2 <= 0xFE; ++b2) {
      // Trail byte 0x7F is skipped; the loops cover leads 0x81 to 0xFE and trails 0x40 to 0xFE.
      if (b2 == 0x7F) continue;
      const std::string code{static_cast<char>(b1), static_cast<char>(b2)};
      out << "D " << hex(code) << ' ' << shown(gb18030ToUtf8(code)) << '\n';
    }
  // Each index is split into four bytes, with ten steps for the second and fourth and 126 for the
  // third: index 10 gives 81 30 82 30, and index 1260 gives 81 31 81 30.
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
  // Surrogates are excluded since they have no UTF-8 form.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    out << "E " << hex(utf8Of(c)) << ' ' << shown(utf8ToGb18030(utf8Of(c))) << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With dump and a file name, only the mapping is written and the program exits 0; the checks are
  // not run.
  if (argc == 3 && std::string(argv[1]) == "dump") {
    dump(argv[2]);
    return 0;
  }
  const int failures = checkCases();
  // Any failed case exits 1 after its lines were printed.
  if (failures) return 1;
  std::printf("OK %s: 中文 and four-byte forms both ways, invalid and cut-off input refused\n", converterName());
  return 0;
}
