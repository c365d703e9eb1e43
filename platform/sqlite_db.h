// A thin owner of one SQLite connection and its prepared statements: errors
// come back as values with SQLite's own text, never as exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace sfx {

struct SqlResult {
  int code = 0;        // SQLite's result code; 0 (SQLITE_OK) when all went well
  std::string detail;  // SQLite's text for it, for people
  [[nodiscard]] bool ok() const { return code == 0; }
};

class SqlStatement {
 public:
  SqlStatement() = default;
  SqlStatement(sqlite3* db, sqlite3_stmt* statement, SqlResult result)
      : db_(db), statement_(statement), result_(std::move(result)) {}
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Texts are bound and read as blobs: program texts are kept byte for byte.
  SqlStatement& bind(int index, std::string_view bytes);
  SqlStatement& bind(int index, std::int64_t value);
  // Runs to the next row: true with a row to read, false at the end or on
  // an error, which result() then tells.
  [[nodiscard]] bool step();
  [[nodiscard]] std::string text(int column) const;
  [[nodiscard]] std::int64_t integer(int column) const;
  // The column's value when it is an integer; none for anything else (NULL,
  // a text, a blob or a real), which integer() would read as some number.
  [[nodiscard]] std::optional<std::int64_t> exactInteger(int column) const;
  [[nodiscard]] const SqlResult& result() const { return result_; }
  // Ready to run again with new values.
  void reset();

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  SqlResult result_;
};

class SqlDatabase {
 public:
  // Opens or creates the file (UTF-8 path) for reading and writing.
  [[nodiscard]] SqlResult open(const std::string& path);
  void close();
  [[nodiscard]] bool isOpen() const { return db_ != nullptr; }

  // How long a statement waits for another connection's lock before it
  // fails as busy.
  void setBusyTimeout(int milliseconds);

  // Runs statements that return no rows.
  [[nodiscard]] SqlResult execute(const char* sql);
  // A prepared statement; on failure its result() says why and step() is false.
  [[nodiscard]] SqlStatement prepare(const char* sql);

  ~SqlDatabase() { close(); }

 private:
  [[nodiscard]] SqlResult lastError(int code) const;
  sqlite3* db_ = nullptr;
};

}  // namespace sfx
