// The conversions through ICU, whose GB18030 converter is kept with the
// program: Windows's own (code page 54936) cannot be tested off Windows.
// UTF-8 goes through UTF-16, ICU's own form; both steps stop at the first
// sequence they cannot take, as iconv does on Linux.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>

#include "platform/encoding.h"

namespace sfx {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that fails on what it cannot take, instead of substituting.
Converter gb18030Converter() {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open("gb18030", &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// Runs an ICU call that reports the length it needs (preflighting): once to
// measure, once into a buffer of that length.
template <typename Out, typename Call>
bool preflighted(Out& out, Call call) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = call(static_cast<typename Out::value_type*>(nullptr), 0, status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length));
  status = U_ZERO_ERROR;
  call(out.data(), length, status);
  return U_SUCCESS(status);
}

}  // namespace

ConvertResult utf8ToGb18030(std::string_view utf8) {
  if (utf8.empty()) return {};
  const Converter converter = gb18030Converter();
  if (!converter) return {ConvertError::Unavailable, {}};
  std::u16string utf16;
  // Without a substitution character u_strFromUTF8 fails on ill-formed
  // UTF-8: overlong forms, surrogates, stray or missing continuation bytes.
  const bool read = preflighted(utf16, [&](char16_t* to, int32_t capacity, UErrorCode& status) {
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(to), capacity, &length, utf8.data(), static_cast<int32_t>(utf8.size()),
                  &status);
    return length;
  });
  if (!read) return {ConvertError::InvalidInput, {}};
  std::string out;
  const bool written = preflighted(out, [&](char* to, int32_t capacity, UErrorCode& status) {
    return ucnv_fromUChars(converter.get(), to, capacity, reinterpret_cast<const UChar*>(utf16.data()),
                           static_cast<int32_t>(utf16.size()), &status);
  });
  if (!written) return {ConvertError::InvalidInput, {}};
  return {ConvertError::Ok, std::move(out)};
}

ConvertResult gb18030ToUtf8(std::string_view gb18030) {
  if (gb18030.empty()) return {};
  const Converter converter = gb18030Converter();
  if (!converter) return {ConvertError::Unavailable, {}};
  std::u16string utf16;
  // The whole input is one flushed call, so a character cut off at its end
  // fails (U_TRUNCATED_CHAR_FOUND) rather than being dropped.
  const bool read = preflighted(utf16, [&](char16_t* to, int32_t capacity, UErrorCode& status) {
    return ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(to), capacity, gb18030.data(),
                         static_cast<int32_t>(gb18030.size()), &status);
  });
  if (!read) return {ConvertError::InvalidInput, {}};
  std::string out;
  const bool written = preflighted(out, [&](char* to, int32_t capacity, UErrorCode& status) {
    int32_t length = 0;
    u_strToUTF8(to, capacity, &length, reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                &status);
    return length;
  });
  if (!written) return {ConvertError::InvalidInput, {}};
  return {ConvertError::Ok, std::move(out)};
}

}  // namespace sfx
