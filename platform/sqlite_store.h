// The program's record between runs (ports/download_record.h) in one SQLite
// database file: the files saved, the part files to resume, the kept list
// and fields. Every change is one transaction, so a crash or a kill at any
// moment leaves the file whole; two running instances share it through
// SQLite's locks, waiting briefly for each other. Safe to call from any
// thread.
//
// A database that cannot be opened, read or written (a corrupt file, a
// read-only folder, a full disk) makes the store report once, through the
// handler it was given, and keep nothing from then on.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sqlite_db.h"
#include "ports/download_record.h"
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

// What the user is told, with SQLite's or the system's words as a program text.
[[nodiscard]] FailureReason failureReason(const StoreFailure& failure);

class SqliteStore final : public TransferRecord, public SessionRecord {
 public:
  using FailureHandler = std::function<void(const StoreFailure&)>;

  // Opens or creates the database at `path` (UTF-8), making its folder.
  // `onFailure` is called once, on the thread of the failing call, at the
  // first failure, the opening included.
  SqliteStore(std::string path, FailureHandler onFailure);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // The first failure, or none while the store keeps what it is given.
  [[nodiscard]] std::optional<StoreFailure> failure() const;

  std::optional<SavedFile> savedFile(std::string_view url, std::string_view folder) override;
  void noteSaved(std::string_view url, std::string_view folder, const SavedFile& file) override;
  std::optional<PartialFile> partialFile(std::string_view url, std::string_view folder) override;
  void notePartial(std::string_view url, std::string_view folder, const PartialFile& file) override;
  void forgetPartial(std::string_view url, std::string_view folder) override;
  std::vector<std::string> partNames(std::string_view folder) override;
  ClaimAnswer claim(std::string_view url, std::string_view folder) override;
  void renewClaims() override;
  void releaseClaim(std::string_view url, std::string_view folder) override;

  std::vector<std::pair<std::string, std::string>> fields() override;
  void keepFields(const std::vector<std::pair<std::string, std::string>>& fields) override;
  std::vector<SessionRow> rows() override;
  void keepRows(const std::vector<SessionRow>& rows) override;
  void keepRowsFrom(std::size_t first, const std::vector<SessionRow>& rows) override;
  void keepRow(std::size_t position, const SessionRow& row) override;

 private:
  void openLocked();
  // Runs `change` inside one transaction; false (after reporting) on failure.
  bool transactLocked(const std::function<bool()>& change);
  // Reports the first failure and stops keeping anything.
  void failLocked(StoreError error, const SqlResult& result, ReasonCode cause = ReasonCode::None);
  bool checkLocked(StoreError error, const SqlStatement& statement);
  bool replaceRowsLocked(std::size_t first, const std::vector<SessionRow>& rows);

  const std::string path_;
  const FailureHandler onFailure_;
  mutable std::mutex mutex_;
  SqlDatabase db_;
  std::optional<StoreFailure> failure_;
  // Names this run in the claims table: random, so that no two runs, on
  // one machine or two sharing the folder, are taken for one.
  const std::int64_t owner_;
};

}  // namespace sfx
