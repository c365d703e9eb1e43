// GetLastError's and WSAGetLastError's codes on Windows.
#include <windows.h>

#include "platform/system_reason.h"

namespace sfx {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED of Windows' SDK; MinGW-w64's winerror.h lacks it.
constexpr long kDiskQuotaExceeded = 1295;

}  // namespace

ReasonCode systemReason(long systemError) {
  // File errors and Winsock errors arrive through the same parameter. A duplicate case label would
  // not compile, so the two ranges cannot overlap here.
  switch (systemError) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    // A constexpr long serves as a case label just as the SDK's macros do.
    case kDiskQuotaExceeded:
      return ReasonCode::DiskFull;
    case ERROR_FILE_TOO_LARGE:
      return ReasonCode::FileTooLarge;
    case ERROR_WRITE_PROTECT:
      return ReasonCode::ReadOnly;
    case ERROR_ACCESS_DENIED:
      return ReasonCode::AccessDenied;
    // ERROR_DIRECTORY is the code for an invalid directory name.
    case ERROR_DIRECTORY:
      return ReasonCode::NotADirectory;
    // A missing file reads as a missing folder too.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      return ReasonCode::NoSuchFolder;
    case WSAECONNRESET:
      return ReasonCode::ConnectionReset;
    case WSAECONNREFUSED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return ReasonCode::ConnectFailed;
    // No broken-pipe code is mapped on this side, so only an aborted connection gives
    // ConnectionBroken.
    case WSAECONNABORTED:
      return ReasonCode::ConnectionBroken;
    default:
      return ReasonCode::None;
  }
}

}  // namespace sfx
