/*
 * Maps a standard-library error code to a reason code. It first matches portable error conditions.
 * When none matches and the code belongs to the system category, it passes the raw number to the
 * per-system overload, which also covers numbers std::errc lacks, such as EDQUOT.
 */
#include "platform/system_reason.h"

namespace sfx {

ReasonCode systemReason(const std::error_code& error) {
  struct Entry {
    std::errc condition;
    ReasonCode reason;
  };
  static constexpr Entry kEntries[] = {
      {std::errc::no_space_on_device, ReasonCode::DiskFull},
      {std::errc::file_too_large, ReasonCode::FileTooLarge},
      {std::errc::read_only_file_system, ReasonCode::ReadOnly},
      {std::errc::permission_denied, ReasonCode::AccessDenied},
      {std::errc::operation_not_permitted, ReasonCode::AccessDenied},
      {std::errc::not_a_directory, ReasonCode::NotADirectory},
      {std::errc::no_such_file_or_directory, ReasonCode::NoSuchFolder},
  };
  // The comparison goes through error-condition equivalence, so a system-category code such as
  // ENOSPC also matches no_space_on_device. The first matching entry wins.
  for (const Entry& entry : kEntries) {
    if (error == entry.condition) return entry.reason;
  }
  // The system's own numbers, which the standard library may not map.
  return error.category() == std::system_category() ? systemReason(static_cast<long>(error.value())) : ReasonCode::None;
}

}  // namespace sfx
