// The compiled form of the last pattern asked for, kept while the pattern's
// text and options stay the same. The parse click reads the page pattern
// afresh for every page, as the user may edit it between pages; compiling
// and JIT-compiling it again for each page of a long harvest would repeat
// work whose result is nearly always the same.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pcre2_regex.h"

namespace sfx {

class PatternCache {
 public:
  // The compiled form of `pattern` (a program text) with `options`: the one
  // kept when both are those of the last call, else a new compilation that
  // replaces it. Null when the pattern does not convert to UTF-8. A pattern
  // that does not compile gives a regex that is not ok(), kept like any other.
  [[nodiscard]] const Pcre2Regex* compiled(std::string_view pattern, RegexOptions options);

  // How many times compiled() has compiled a pattern.
  [[nodiscard]] std::int32_t compilations() const { return compilations_; }

 private:
  std::optional<std::string> pattern_;  // none before the first call
  RegexOptions options_;
  std::unique_ptr<Pcre2Regex> regex_;  // null when pattern_ does not convert
  std::int32_t compilations_ = 0;
};

}  // namespace sfx
