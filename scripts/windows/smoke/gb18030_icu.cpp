// GB18030 through ICU's converter; UTF-8 through ICU's strict UTF-16 transforms, which refuse overlong forms,
// surrogates and stray bytes.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <string>

#include "gb18030.h"

namespace {

// Owns one GB18030 converter set to stop at the first illegal or unmappable sequence in both
// directions. The handle stays null if opening fails.
struct Converter {
  UConverter* handle = nullptr;
  Converter() {
    UErrorCode status = U_ZERO_ERROR;
    handle = ucnv_open("GB18030", &status);
    if (U_FAILURE(status)) {
      handle = nullptr;
      return;
    }
    // With the stop callbacks, ICU reports an error status instead of substituting a character,
    // and the callers turn that status into nullopt.
    ucnv_setToUCallBack(handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(handle, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  ~Converter() { ucnv_close(handle); }
};

// One converter is shared by all calls and opened on first use. Resetting it drops any state left
// by an earlier failed or partial conversion.
UConverter* gb18030() {
  static Converter converter;
  ucnv_reset(converter.handle);
  return converter.handle;
}

}  // namespace

const char* converterName() {
  static std::string name = std::string("ICU ") + U_ICU_VERSION;
  return name.c_str();
}

std::optional<std::string> utf8ToGb18030(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  // Each UTF-8 byte gives at most one UTF-16 unit; the extra unit leaves room for a terminator.
  std::u16string wide(utf8.size() + 1, u'\0');
  int32_t wideLength = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  UConverter* cnv = gb18030();
  if (!cnv) return std::nullopt;
  // At most four GB18030 bytes per UTF-16 unit; a surrogate pair (two units) becomes one four-byte
  // code.
  std::string out(wideLength * 4 + 4, '\0');
  const int32_t length =
      ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), wide.data(), wideLength, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(length);
  return out;
}

std::optional<std::string> gb18030ToUtf8(std::string_view gb18030Bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = gb18030();
  if (!cnv) return std::nullopt;
  // One GB18030 byte gives at most one UTF-16 unit; a four-byte supplementary code gives two
  // units.
  std::u16string wide(gb18030Bytes.size() + 1, u'\0');
  const int32_t wideLength = ucnv_toUChars(cnv, wide.data(), static_cast<int32_t>(wide.size()), gb18030Bytes.data(),
                                           static_cast<int32_t>(gb18030Bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // A BMP unit becomes at most three UTF-8 bytes; a surrogate pair becomes four, which is under
  // the six allowed for its two units.
  std::string out(wideLength * 3 + 4, '\0');
  int32_t length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, wide.data(), wideLength, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(length);
  return out;
}
