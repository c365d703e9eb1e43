/*
 * Wraps SQLite's C interface: SqlDatabase opens one connection, runs whole scripts and prepares
 * statements, and SqlStatement owns one prepared statement, binds values, steps through rows and
 * reads columns. A statement keeps its first failure in result_; while that is set, bind and step
 * do nothing, so a caller can chain binds and check result() once. reset() clears it for the next
 * round.
 */
#include "platform/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace sfx {

SqlStatement::~SqlStatement() { sqlite3_finalize(statement_); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      result_(std::move(other.result_)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  // Without this check a self-move would finalize the statement and then take the freed pointer
  // back from itself.
  if (this != &other) {
    sqlite3_finalize(statement_);
    db_ = std::exchange(other.db_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
    result_ = std::move(other.result_);
  }
  return *this;
}

SqlStatement& SqlStatement::bind(int index, std::string_view bytes) {
  // An empty view may have no data; SQLite needs a pointer for a zero-length blob.
  static constexpr char kEmpty = 0;
  if (statement_ != nullptr && result_.ok()) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after the call;
    // texts go in as blobs, byte for byte.
    const int rc =
        sqlite3_bind_blob64(statement_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) result_ = {rc, sqlite3_errmsg(db_)};
  }
  return *this;
}

SqlStatement& SqlStatement::bind(int index, std::int64_t value) {
  if (statement_ != nullptr && result_.ok()) {
    const int rc = sqlite3_bind_int64(statement_, index, value);
    if (rc != SQLITE_OK) result_ = {rc, sqlite3_errmsg(db_)};
  }
  return *this;
}

bool SqlStatement::step() {
  if (statement_ == nullptr || !result_.ok()) return false;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE ends the rows without error; any other code is kept, so a `while (step())` loop
  // stops and result() tells why.
  if (rc != SQLITE_DONE) result_ = {rc, sqlite3_errmsg(db_)};
  return false;
}

std::string SqlStatement::text(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  // A NULL column has no blob pointer and comes back as an empty string.
  return bytes != nullptr && size > 0 ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::optional<std::int64_t> SqlStatement::exactInteger(int column) const {
  // integer() would read NULL as 0; here a NULL, text or real column gives nullopt.
  if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) return std::nullopt;
  return integer(column);
}

void SqlStatement::reset() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  // Bindings survive sqlite3_reset, so they are cleared too: a parameter left unbound in the next
  // round is NULL, not the last value.
  sqlite3_clear_bindings(statement_);
  result_ = {};
}

SqlResult SqlDatabase::open(const std::string& path) {
  close();
  // Our own lock guards the connection, so SQLite's per-connection one is not needed.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) return {};
  // The message is read before close() drops the handle SQLite may have made despite failing.
  SqlResult result = lastError(rc);
  close();
  return result;
}

void SqlDatabase::close() {
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqlDatabase::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

SqlResult SqlDatabase::execute(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  SqlResult result;
  // The message from sqlite3_exec belongs to the caller and is freed with sqlite3_free, which
  // accepts null.
  if (rc != SQLITE_OK) result = {rc, message != nullptr ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return result;
}

SqlStatement SqlDatabase::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  return {db_, statement, rc == SQLITE_OK ? SqlResult{} : lastError(rc)};
}

SqlResult SqlDatabase::lastError(int code) const {
  return {code, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code)};
}

}  // namespace sfx
