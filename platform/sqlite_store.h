// The program's record between runs (ports/download_record.h) in one SQLite
// database file: the files saved, the part files to resume, the kept list
// and fields, and the sites' request profiles (ports/site_profile.h). As
// these hold credentials, the file is the user's alone to read (0600 where
// the system has such bits). Every change is one transaction, so a crash or a kill at any
// moment leaves the file whole; two running instances share it through
// SQLite's locks, waiting briefly for each other. Safe to call from any
// thread.
//
// A database that cannot be opened, read or written (a corrupt file, a
// read-only folder, a full disk) makes the store report once, through the
// handler it was given, and keep nothing from then on.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sqlite_db.h"
#include "platform/store_failure.h"
#include "ports/download_record.h"
#include "ports/site_profile.h"

namespace sfx {

class SqliteStore final : public TransferRecord, public SessionRecord, public ProfileRecord {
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

  // Read from memory: the record is read once, at the first call. A profile
  // kept while the record fails still holds for the rest of the run.
  std::optional<SiteProfile> profile(std::string_view host) override;
  std::vector<SiteProfile> profiles() override;
  void keepProfile(const SiteProfile& profile) override;

 private:
  void openLocked();
  // Runs `change` inside one transaction; false (after reporting) on failure.
  bool transactLocked(const std::function<bool()>& change);
  // Reports the first failure and stops keeping anything.
  void failLocked(StoreError error, const SqlResult& result, ReasonCode cause = ReasonCode::None);
  bool checkLocked(StoreError error, const SqlStatement& statement);
  bool replaceRowsLocked(std::size_t first, const std::vector<SessionRow>& rows);
  void readProfilesLocked();

  const std::string path_;
  const FailureHandler onFailure_;
  mutable std::mutex mutex_;
  SqlDatabase db_;
  std::optional<StoreFailure> failure_;
  std::optional<std::map<std::string, SiteProfile, std::less<>>> profiles_;  // none until first read
  // Names this run in the claims table: random, so that no two runs, on
  // one machine or two sharing the folder, are taken for one.
  const std::int64_t owner_;
};

}  // namespace sfx
