/*
 * Turns a failed store step and SQLite's result into a StoreFailure, and that into the reason
 * shown to the user. storeFailure reports any step as Corrupt when SQLite's code says the file is
 * damaged or not a database, and takes the given cause over the one the code suggests.
 * failureReason maps the step to a record reason code, lets a cause replace it, and converts the
 * detail to GB18030.
 */
#include "platform/store_failure.h"

#include <sqlite3.h>

#include <utility>

#include "platform/encoding.h"

namespace sfx {
namespace {

bool isCorruption(int code) {
  // Extended result codes keep their primary code in the low 8 bits, so every extended variant of
  // these two codes counts as well.
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What SQLite's result code tells more than the failing step.
ReasonCode causeOf(int code) {
  switch (code & 0xFF) {
    case SQLITE_FULL:
      return ReasonCode::DiskFull;
    case SQLITE_READONLY:
      return ReasonCode::ReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ReasonCode::AccessDenied;
    default:
      return ReasonCode::None;
  }
}

}  // namespace

const char* toString(StoreError error) {
  switch (error) {
    case StoreError::Ok:
      return "ok";
    case StoreError::Open:
      return "cannot open the record";
    case StoreError::Corrupt:
      return "the record is damaged";
    case StoreError::Read:
      return "cannot read the record";
    case StoreError::Write:
      return "cannot write the record";
  }
  // Reached only for a value outside the enum's named values.
  return "unknown record error";
}

StoreFailure storeFailure(StoreError error, std::string path, const SqlResult& result, ReasonCode cause) {
  if (isCorruption(result.code)) error = StoreError::Corrupt;
  return {error, std::move(path), result.detail, cause != ReasonCode::None ? cause : causeOf(result.code)};
}

FailureReason failureReason(const StoreFailure& failure) {
  ReasonCode code = ReasonCode::None;
  switch (failure.error) {
    case StoreError::Ok:
      return {};
    case StoreError::Open:
      code = ReasonCode::RecordOpen;
      break;
    case StoreError::Corrupt:
      code = ReasonCode::RecordDamaged;
      break;
    case StoreError::Read:
      code = ReasonCode::RecordRead;
      break;
    case StoreError::Write:
      code = ReasonCode::RecordWrite;
      break;
  }
  // A cause outranks the step: a Write failure caused by DiskFull is told as DiskFull.
  if (failure.cause != ReasonCode::None) code = failure.cause;
  return {code, 0, utf8ToGb18030(failure.detail).text};
}

}  // namespace sfx
