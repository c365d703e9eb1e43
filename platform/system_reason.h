// What the system's own error numbers tell the user, as a reason code
// (ports/failure_reason.h): a full disk, a read-only folder, a reset
// connection. The numbers themselves stay here, in the adapters.
#pragma once

#include <system_error>

#include "ports/failure_reason.h"

namespace sfx {

// `systemError` is errno on Linux, and GetLastError's or WSAGetLastError's
// code on Windows; one file per system. None when the number tells no more
// than the call that failed.
[[nodiscard]] ReasonCode systemReason(long systemError);

// The same for an error code of the standard library (std::filesystem).
[[nodiscard]] ReasonCode systemReason(const std::error_code& error);

}  // namespace sfx
