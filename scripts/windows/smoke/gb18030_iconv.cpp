// The host's glibc iconv, as the Linux build of the program uses it.
#include <gnu/libc-version.h>
#include <iconv.h>

#include <string>

#include "gb18030.h"

namespace {

// Opens a new descriptor for each call and converts the whole input in one iconv call. Returns
// nullopt if the converter won't open or any input fails to convert.
std::optional<std::string> convert(const char* to, const char* from, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Either way, one character grows at most fourfold, so this room suffices; too little would
  // surface as a failed call.
  std::string out(input.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return std::nullopt;
  // outLeft is the unused room, so this trims the string to the bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

// Built on the first call; the static string keeps the returned pointer valid.
const char* converterName() {
  static std::string name = std::string("glibc ") + gnu_get_libc_version();
  return name.c_str();
}

std::optional<std::string> utf8ToGb18030(std::string_view utf8) { return convert("GB18030", "UTF-8", utf8); }
std::optional<std::string> gb18030ToUtf8(std::string_view gb) { return convert("UTF-8", "GB18030", gb); }
