// errno values on Linux.
#include <cerrno>

#include "platform/system_reason.h"

namespace sfx {

ReasonCode systemReason(long systemError) {
  // Several numbers share one code: an exceeded quota (EDQUOT) reads as a full disk, and EPIPE, a
  // write to a connection the peer closed, reads as a broken connection, like ECONNABORTED.
  switch (systemError) {
    case ENOSPC:
    case EDQUOT:
      return ReasonCode::DiskFull;
    case EFBIG:
      return ReasonCode::FileTooLarge;
    case EROFS:
      return ReasonCode::ReadOnly;
    case EACCES:
    case EPERM:
      return ReasonCode::AccessDenied;
    case ENOTDIR:
      return ReasonCode::NotADirectory;
    case ENOENT:
      return ReasonCode::NoSuchFolder;
    case ECONNRESET:
      return ReasonCode::ConnectionReset;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return ReasonCode::ConnectFailed;
    case ECONNABORTED:
    case EPIPE:
      return ReasonCode::ConnectionBroken;
    // Any other number, 0 included, gives None, and the reason of the call that failed stands
    // alone.
    default:
      return ReasonCode::None;
  }
}

}  // namespace sfx
