// Why the record (platform/sqlite_store.h) stopped keeping anything, as a
// value: the step that failed, and what SQLite's or the system's error tells
// more.
#pragma once

#include <string>

#include "platform/sqlite_db.h"
#include "ports/failure_reason.h"

namespace sfx {

enum class StoreError {
  Ok = 0,
  Open,     // the file or its folder cannot be made or opened
  Corrupt,  // the file is not a database, or a damaged one
  Read,
  Write,
};

[[nodiscard]] const char* toString(StoreError error);

struct StoreFailure {
  StoreError error = StoreError::Ok;
  std::string path;                     // the database file, UTF-8
  std::string detail;                   // the system's or SQLite's reason, for people
  ReasonCode cause = ReasonCode::None;  // what SQLite's or the system's error tells more than `error`, when it does
};

// The failure of step `error` with SQLite's `result`: a damaged file is told
// as such whatever the step; `cause` (the system's, when it failed first)
// goes before what SQLite's code tells.
[[nodiscard]] StoreFailure storeFailure(StoreError error, std::string path, const SqlResult& result,
                                        ReasonCode cause = ReasonCode::None);

// What the user is told, with SQLite's or the system's words as a program text.
[[nodiscard]] FailureReason failureReason(const StoreFailure& failure);

}  // namespace sfx
