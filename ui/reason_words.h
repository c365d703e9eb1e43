// The one table of the words a failure's reason is told in (ports/
// failure_reason.h): tooltips of failed and retried rows, the folder's and
// the record's messages. Builds without Qt, so the in-memory window of the
// tests tells reasons in the same words.
#pragma once

#include <string>

#include "ports/failure_reason.h"

namespace sfx {

// The reason in the program's words, then the library's own detail in
// parentheses when there is one, e.g. "连接被重置 (Recv failure: Connection
// reset by peer)"; empty for ReasonCode::None. A program text.
[[nodiscard]] std::string reasonWords(const FailureReason& reason);

}  // namespace sfx
