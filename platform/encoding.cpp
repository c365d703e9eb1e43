// What the conversions share on every system; the converter itself is iconv
// on Linux (encoding_iconv.cpp) and ICU on Windows (encoding_icu.cpp).
#include "platform/encoding.h"

#include "text/character.h"

namespace sfx {

const char* toString(ConvertError error) {
  switch (error) {
    case ConvertError::Ok:
      return "ok";
    case ConvertError::InvalidInput:
      return "invalid or incomplete character sequence";
    case ConvertError::Unavailable:
      return "converter unavailable";
  }
  return "unknown conversion error";
}

std::string gb18030ToUtf8Replacing(std::string_view gb18030, std::string_view replacement) {
  ConvertResult whole = gb18030ToUtf8(gb18030);
  if (whole.error == ConvertError::Ok) return std::move(whole.text);
  // The slow road, character by character, only for a text that does not convert whole.
  std::string out;
  for (std::size_t at = 0; at < gb18030.size();) {
    const std::size_t length = wellFormedCharacterLength(gb18030, at);
    const ConvertResult one =
        length ? gb18030ToUtf8(gb18030.substr(at, length)) : ConvertResult{ConvertError::InvalidInput, {}};
    out += one.error == ConvertError::Ok ? std::string_view(one.text) : replacement;
    at += length ? length : 1;
  }
  return out;
}

std::string programText(std::string_view utf8) { return utf8ToGb18030(utf8).text; }

}  // namespace sfx
