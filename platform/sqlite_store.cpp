/*
 * Keeps the program's record in one SQLite file through SqlDatabase, serialising every public call
 * on mutex_. The constructor opens the file, sets it up and checks it; reads then query directly,
 * and each change runs as one IMMEDIATE transaction through transactLocked. Any failed step goes
 * to failLocked, which closes the connection, so every later call finds it closed and returns
 * nothing or keeps nothing. Claims carry this run's random owner and a wall-clock renewal time
 * that other runs compare against kClaimLease. Profiles are read once into memory and served from
 * there.
 */
#include "platform/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "platform/kept_pieces.h"
#include "platform/kept_profile.h"
#include "platform/kept_progress.h"
#include "platform/private_file.h"
#include "platform/record_layout.h"
#include "platform/system_reason.h"

namespace sfx {
namespace {

// Another instance holds the database only for the length of one short
// transaction; a wait longer than this means it is stuck.
constexpr int kBusyWaitMs = 5000;

// WAL lets a reader go on while the other instance writes; NORMAL syncing
// keeps every committed change through a crash of the program and leaves
// the file whole through a crash of the system.
constexpr const char* kSetUp =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;";

// A row after its position: parameters 2 to 14, in the order the statements of the rows table name them.
SqlStatement& bindRow(SqlStatement& statement, const SessionRow& row) {
  // Position, parameter 1, is bound by the caller first, so the same helper serves both the INSERT
  // and the UPDATE, whose statements both name the position as ?1.
  const KeptProgress kept = keptProgress(row.progress);
  statement.bind(2, row.id).bind(3, row.title).bind(4, row.url);
  statement.bind(5, kept.state).bind(6, kept.done).bind(7, kept.total).bind(8, kept.rate);
  statement.bind(9, row.toolTip).bind(10, kept.reason).bind(11, kept.reasonNumber).bind(12, kept.reasonDetail);
  return statement.bind(13, row.filePath).bind(14, row.sourcePage);
}

// Claims are renewed and judged by the wall clock, which every run on the
// machine shares.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t randomOwner() {
  std::random_device device;
  // The two draws become the high and low halves, and the right shift always clears the top bit:
  // two all-ones draws give 0x7FFFFFFFFFFFFFFF, the largest int64.
  const std::uint64_t high = device(), low = device();
  return static_cast<std::int64_t>((high << 32U | low) >> 1U);  // positive, as SQLite keeps it
}

}  // namespace

SqliteStore::SqliteStore(std::string path, FailureHandler onFailure)
    : path_(std::move(path)), onFailure_(std::move(onFailure)), owner_(randomOwner()) {
  // A failed open leaves the connection closed and failure_ set, so every later method returns
  // empty or does nothing.
  const std::lock_guard lock(mutex_);
  openLocked();
}

// A run that ends lets go of what it still claims. Nothing is reported at
// this point: a claim left behind lapses on its own.
SqliteStore::~SqliteStore() {
  const std::lock_guard lock(mutex_);
  if (!db_.isOpen()) return;
  // Deletes every claim this owner holds as a single statement outside any transaction; the step's
  // outcome is discarded.
  SqlStatement erase = db_.prepare("DELETE FROM claims WHERE owner = ?1");
  erase.bind(1, owner_);
  static_cast<void>(erase.step());
}

void SqliteStore::openLocked() {
  std::error_code ec;
  // A bare file name such as "record.db" has an empty parent, so no folder is made and ec stays
  // clear.
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // SQLite's name for a record that lives in memory only, which no file holds.
  if (!ec && path_ != ":memory:") ec = makePrivate(path_);
  // A system error is reported as an open failure with SQLITE_CANTOPEN and the system's message,
  // and systemReason(ec) as the cause, which storeFailure puts before anything the code tells.
  if (ec) {
    failLocked(StoreError::Open, {SQLITE_CANTOPEN, ec.message()}, systemReason(ec));
    return;
  }
  if (const SqlResult opened = db_.open(path_); !opened.ok()) {
    failLocked(StoreError::Open, opened);
    return;
  }
  // Set before the first statement, so even the set-up below waits up to kBusyWaitMs for another
  // instance.
  db_.setBusyTimeout(kBusyWaitMs);
  // A file that is not a database fails on its first statement, not on opening.
  SqlResult prepared = db_.execute(kSetUp);
  if (prepared.ok()) prepared = prepareRecordLayout(db_);
  if (!prepared.ok()) {
    failLocked(StoreError::Open, prepared);
    return;
  }
  // SQLite's quick_check returns a single row reading "ok" when it finds nothing wrong, otherwise
  // rows describing problems; only the first row's text is reported.
  SqlStatement check = db_.prepare("PRAGMA quick_check");
  const bool row = check.step();
  if (!checkLocked(StoreError::Corrupt, check)) return;
  // With no row at all the failure is reported with an empty detail.
  if (!row || check.text(0) != "ok") failLocked(StoreError::Corrupt, {SQLITE_CORRUPT, row ? check.text(0) : ""});
}

std::optional<StoreFailure> SqliteStore::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

// The connection is closed on every call, but only the first failure is stored and reported.
// onFailure_ runs with mutex_ held, so it must not call back into this store.
void SqliteStore::failLocked(StoreError error, const SqlResult& result, ReasonCode cause) {
  db_.close();
  if (failure_) return;
  failure_ = storeFailure(error, path_, result, cause);
  if (onFailure_) onFailure_(*failure_);
}

// Call only after the statement has stepped: its result tells an error apart from the end of the
// rows.
bool SqliteStore::checkLocked(StoreError error, const SqlStatement& statement) {
  if (statement.result().ok()) return true;
  failLocked(error, statement.result());
  return false;
}

// `change` reports its own failures through checkLocked and returns false; here that only rolls
// back, with the rollback's result ignored. A failed BEGIN or COMMIT is reported as a write
// failure.
bool SqliteStore::transactLocked(const std::function<bool()>& change) {
  if (!db_.isOpen()) return false;
  // IMMEDIATE takes the write lock at once, so two instances never both
  // read and then both try to write.
  if (const SqlResult begun = db_.execute("BEGIN IMMEDIATE"); !begun.ok()) {
    failLocked(StoreError::Write, begun);
    return false;
  }
  if (!change()) {
    static_cast<void>(db_.execute("ROLLBACK"));
    return false;
  }
  if (const SqlResult committed = db_.execute("COMMIT"); !committed.ok()) {
    failLocked(StoreError::Write, committed);
    return false;
  }
  return true;
}

std::optional<SavedFile> SqliteStore::savedFile(std::string_view url, std::string_view folder) {
  const std::lock_guard lock(mutex_);
  if (!db_.isOpen()) return std::nullopt;
  SqlStatement query = db_.prepare("SELECT file, size FROM saved WHERE url = ?1 AND folder = ?2");
  query.bind(1, url).bind(2, folder);
  // step() is false both with no row and on error; checkLocked separates the two, so a missing row
  // yields none without any report.
  const bool found = query.step();
  if (!checkLocked(StoreError::Read, query) || !found) return std::nullopt;
  return SavedFile{query.text(0), query.integer(1)};
}

void SqliteStore::noteSaved(std::string_view url, std::string_view folder, const SavedFile& file) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    SqlStatement insert = db_.prepare("INSERT OR REPLACE INTO saved(url, folder, file, size) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, url).bind(2, folder).bind(3, file.fileName).bind(4, file.size);
    // The step's boolean is ignored because a write returns no row; only result() tells whether it
    // failed.
    static_cast<void>(insert.step());
    return checkLocked(StoreError::Write, insert);
  });
}

std::optional<PartialFile> SqliteStore::partialFile(std::string_view url, std::string_view folder) {
  const std::lock_guard lock(mutex_);
  if (!db_.isOpen()) return std::nullopt;
  SqlStatement query = db_.prepare(
      "SELECT part, target, bytes, total, etag, last_modified, pieces FROM partial"
      " WHERE url = ?1 AND folder = ?2");
  query.bind(1, url).bind(2, folder);
  const bool found = query.step();
  if (!checkLocked(StoreError::Read, query) || !found) return std::nullopt;
  // The pieces column is text made by keptPieces in notePartial and read back by piecesOfKept.
  return PartialFile{query.text(0), query.text(1), query.integer(2),           query.integer(3),
                     query.text(4), query.text(5), piecesOfKept(query.text(6))};
}

void SqliteStore::notePartial(std::string_view url, std::string_view folder, const PartialFile& file) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    SqlStatement insert = db_.prepare(
        "INSERT OR REPLACE INTO partial(url, folder, part, target, bytes, total, etag, last_modified, pieces)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.bind(1, url).bind(2, folder).bind(3, file.partName).bind(4, file.targetName).bind(5, file.bytes);
    insert.bind(6, file.total).bind(7, file.etag).bind(8, file.lastModified).bind(9, keptPieces(file.pieces));
    static_cast<void>(insert.step());
    return checkLocked(StoreError::Write, insert);
  });
}

void SqliteStore::forgetPartial(std::string_view url, std::string_view folder) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    SqlStatement erase = db_.prepare("DELETE FROM partial WHERE url = ?1 AND folder = ?2");
    erase.bind(1, url).bind(2, folder);
    static_cast<void>(erase.step());
    return checkLocked(StoreError::Write, erase);
  });
}

std::vector<std::string> SqliteStore::partNames(std::string_view folder) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (!db_.isOpen()) return names;
  SqlStatement query = db_.prepare("SELECT part FROM partial WHERE folder = ?1");
  query.bind(1, folder);
  while (query.step()) names.push_back(query.text(0));
  // On a read error the names gathered so far are dropped, so callers see an empty list rather
  // than a partial one.
  if (!checkLocked(StoreError::Read, query)) names.clear();
  return names;
}

// The answer starts as Taken and becomes HeldElsewhere only when another owner renewed the claim
// less than kClaimLease ago. A claim renewed exactly kClaimLease before now has lapsed and is
// overwritten; a row with this run's own owner is rewritten with the new time.
ClaimAnswer SqliteStore::claim(std::string_view url, std::string_view folder) {
  const std::lock_guard lock(mutex_);
  ClaimAnswer answer = ClaimAnswer::Taken;
  const std::int64_t now = nowMs();
  transactLocked([&] {
    SqlStatement holder = db_.prepare("SELECT owner, renewed FROM claims WHERE url = ?1 AND folder = ?2");
    holder.bind(1, url).bind(2, folder);
    // If the step fails rather than finding no row, the condition is false and the check below
    // reports it.
    if (holder.step() && holder.integer(0) != owner_ &&
        holder.integer(1) > now - std::chrono::milliseconds(kClaimLease).count()) {
      answer = ClaimAnswer::HeldElsewhere;
      // Nothing is written in this case; the transaction still commits when the read succeeded.
      return checkLocked(StoreError::Read, holder);
    }
    if (!checkLocked(StoreError::Read, holder)) return false;
    SqlStatement take =
        db_.prepare("INSERT OR REPLACE INTO claims(url, folder, owner, renewed) VALUES(?1, ?2, ?3, ?4)");
    take.bind(1, url).bind(2, folder).bind(3, owner_).bind(4, now);
    static_cast<void>(take.step());
    return checkLocked(StoreError::Write, take);
  });
  return answer;
}

// Sets the renewal time of every claim this owner holds to now; a claim left unrenewed for
// kClaimLease may be taken by another run's claim().
void SqliteStore::renewClaims() {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    SqlStatement renew = db_.prepare("UPDATE claims SET renewed = ?2 WHERE owner = ?1");
    renew.bind(1, owner_).bind(2, nowMs());
    static_cast<void>(renew.step());
    return checkLocked(StoreError::Write, renew);
  });
}

void SqliteStore::releaseClaim(std::string_view url, std::string_view folder) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    // The owner condition leaves a claim alone once another run holds it.
    SqlStatement erase = db_.prepare("DELETE FROM claims WHERE url = ?1 AND folder = ?2 AND owner = ?3");
    erase.bind(1, url).bind(2, folder).bind(3, owner_);
    static_cast<void>(erase.step());
    return checkLocked(StoreError::Write, erase);
  });
}

std::vector<std::pair<std::string, std::string>> SqliteStore::fields() {
  const std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> fields;
  if (!db_.isOpen()) return fields;
  SqlStatement query = db_.prepare("SELECT name, value FROM fields ORDER BY name");
  while (query.step()) fields.emplace_back(query.text(0), query.text(1));
  if (!checkLocked(StoreError::Read, query)) fields.clear();
  return fields;
}

// Each pair is written with INSERT OR REPLACE and stored names absent from `fields` are left
// untouched; reset() readies the one statement for the next pair, and any failure rolls back the
// whole list.
void SqliteStore::keepFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    SqlStatement insert = db_.prepare("INSERT OR REPLACE INTO fields(name, value) VALUES(?1, ?2)");
    for (const auto& [name, value] : fields) {
      insert.bind(1, name).bind(2, value);
      static_cast<void>(insert.step());
      if (!checkLocked(StoreError::Write, insert)) return false;
      insert.reset();
    }
    return true;
  });
}

std::vector<SessionRow> SqliteStore::rows() {
  const std::lock_guard lock(mutex_);
  std::vector<SessionRow> rows;
  if (!db_.isOpen()) return rows;
  SqlStatement query = db_.prepare(
      "SELECT id, title, url, state, done, total, rate, tooltip, reason, reason_number, reason_detail, file,"
      " source_page FROM rows ORDER BY position");
  while (query.step()) {
    const std::optional<std::int64_t> state = query.exactInteger(3), done = query.exactInteger(4),
                                      total = query.exactInteger(5), rate = query.exactInteger(6);
    const std::optional<std::int64_t> reason = query.exactInteger(8), reasonNumber = query.exactInteger(9);
    // A value that is not a number at all reads as a row that never started;
    // a reason that is none as a row without one.
    RowProgress progress;
    // All four progress numbers must be integers. The reason counts only when it and its number
    // both are: reason NULL with number 5 keeps reason 0 and number 5, while reason 3 with number
    // NULL gives 0 and 0.
    if (state && done && total && rate) {
      progress = progressOfKept({*state, *done, *total, *rate, reason && reasonNumber ? *reason : 0,
                                 reasonNumber.value_or(0), query.text(10)});
    }
    rows.emplace_back(query.text(0), query.text(1), query.text(2), progress, query.text(7), query.text(12),
                      query.text(11));
  }
  // A read error drops every row read so far.
  if (!checkLocked(StoreError::Read, query)) rows.clear();
  return rows;
}

void SqliteStore::keepRows(const std::vector<SessionRow>& rows) {
  const std::lock_guard lock(mutex_);
  // Starting at position 0 replaces the whole list.
  transactLocked([&] { return replaceRowsLocked(0, rows); });
}

void SqliteStore::keepRowsFrom(std::size_t first, const std::vector<SessionRow>& rows) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] { return replaceRowsLocked(first, rows); });
}

// Must run inside transactLocked. Deletes every row from `first` on, then inserts the new rows at
// first + i: with first 3 and two rows, positions 3 and 4 are written, 0 to 2 stay as they were,
// and any old row at 5 or beyond is gone.
bool SqliteStore::replaceRowsLocked(std::size_t first, const std::vector<SessionRow>& rows) {
  SqlStatement erase = db_.prepare("DELETE FROM rows WHERE position >= ?1");
  erase.bind(1, static_cast<std::int64_t>(first));
  static_cast<void>(erase.step());
  if (!checkLocked(StoreError::Write, erase)) return false;
  SqlStatement insert = db_.prepare(
      "INSERT INTO rows(position, id, title, url, state, done, total, rate, tooltip, reason, reason_number,"
      " reason_detail, file, source_page) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bindRow(insert.bind(1, static_cast<std::int64_t>(first + i)), rows[i]);
    static_cast<void>(insert.step());
    if (!checkLocked(StoreError::Write, insert)) return false;
    insert.reset();
  }
  return true;
}

// UPDATE only: when no row has this position, nothing changes and no failure is reported.
void SqliteStore::keepRow(std::size_t position, const SessionRow& row) {
  const std::lock_guard lock(mutex_);
  transactLocked([&] {
    SqlStatement update = db_.prepare(
        "UPDATE rows SET id = ?2, title = ?3, url = ?4, state = ?5, done = ?6, total = ?7, rate = ?8, tooltip = ?9,"
        " reason = ?10, reason_number = ?11, reason_detail = ?12, file = ?13,"
        " source_page = ?14 WHERE position = ?1");
    bindRow(update.bind(1, static_cast<std::int64_t>(position)), row);
    static_cast<void>(update.step());
    return checkLocked(StoreError::Write, update);
  });
}

// The map is created before the connection is checked, so a closed or failed record yields an
// empty map that is never read again during the run.
void SqliteStore::readProfilesLocked() {
  if (profiles_) return;
  profiles_.emplace();
  if (!db_.isOpen()) return;
  SqlStatement query = db_.prepare(
      "SELECT host, user_agent, referer, cookies, proxy_kind, proxy_address, proxy_user, proxy_password,"
      " max_at_once, pause_ms, speed_limit_kbps, connections_per_file FROM profiles");
  while (query.step()) {
    SiteProfile kept;
    kept.host = query.text(0);
    kept.userAgent = query.text(1);
    kept.referer = query.text(2);
    kept.cookies = query.text(3);
    kept.proxy.address = query.text(5);
    kept.proxy.user = query.text(6);
    kept.proxy.password = query.text(7);
    // Proxy kind goes through exactInteger, so a non-integer value reaches takeKeptNumbers as none
    // rather than as some number.
    takeKeptNumbers(kept,
                    {query.exactInteger(4), query.integer(8), query.integer(9), query.integer(10), query.integer(11)});
    // The host is copied before `kept` is moved, so the key never comes from a moved-from field.
    std::string host = kept.host;
    (*profiles_)[std::move(host)] = std::move(kept);
  }
  // A read error leaves the map empty for the rest of the run, since it is never reread.
  if (!checkLocked(StoreError::Read, query)) profiles_->clear();
}

std::optional<SiteProfile> SqliteStore::profile(std::string_view host) {
  const std::lock_guard lock(mutex_);
  readProfilesLocked();
  // The map's std::less<> comparator lets a string_view be looked up without building a string.
  const auto found = profiles_->find(host);
  if (found == profiles_->end()) return std::nullopt;
  return found->second;
}

std::vector<SiteProfile> SqliteStore::profiles() {
  const std::lock_guard lock(mutex_);
  readProfilesLocked();
  std::vector<SiteProfile> all;
  // Copied out in host order, as the map keeps its keys sorted.
  for (const auto& [host, kept] : *profiles_) all.push_back(kept);
  return all;
}

void SqliteStore::keepProfile(const SiteProfile& profile) {
  const std::lock_guard lock(mutex_);
  readProfilesLocked();
  (*profiles_)[profile.host] = profile;
  transactLocked([&] {
    SqlStatement insert = db_.prepare(
        "INSERT OR REPLACE INTO profiles(host, user_agent, referer, cookies, proxy_kind, proxy_address, proxy_user,"
        " proxy_password, max_at_once, pause_ms, speed_limit_kbps, connections_per_file)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    insert.bind(1, profile.host).bind(2, profile.userAgent).bind(3, profile.referer).bind(4, profile.cookies);
    insert.bind(5, static_cast<std::int64_t>(profile.proxy.kind)).bind(6, profile.proxy.address);
    insert.bind(7, profile.proxy.user).bind(8, profile.proxy.password);
    // Brace initialisation rejects any narrowing, so these fields must convert to int64 without
    // loss.
    insert.bind(9, std::int64_t{profile.pace.maxAtOnce}).bind(10, std::int64_t{profile.pace.pauseMs});
    insert.bind(11, std::int64_t{profile.speedLimitKBps}).bind(12, std::int64_t{profile.connectionsPerFile});
    static_cast<void>(insert.step());
    return checkLocked(StoreError::Write, insert);
  });
}

}  // namespace sfx
