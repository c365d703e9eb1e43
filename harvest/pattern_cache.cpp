/*
 * Keeps one compiled pattern, recompiling only when the pattern text or options change.
 */
#include "harvest/pattern_cache.h"

#include "platform/encoding.h"

namespace sfx {

const Pcre2Regex* PatternCache::compiled(std::string_view pattern, RegexOptions options) {
  if (pattern_ == pattern && options_ == options) return regex_.get();
  pattern_ = std::string(pattern);
  options_ = options;
  // Cleared first, so a pattern that fails conversion stays cached as null for its text.
  regex_.reset();
  const ConvertResult utf8Pattern = gb18030ToUtf8(pattern);
  if (utf8Pattern.error != ConvertError::Ok) return nullptr;
  regex_ = std::make_unique<Pcre2Regex>(utf8Pattern.text, options);
  ++compilations_;
  return regex_.get();
}

}  // namespace sfx
