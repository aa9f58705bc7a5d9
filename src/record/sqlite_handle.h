// A thin owner of SQLite's connection and statement handles, for the record's store and reader.
// Every value reaches SQL as a bound parameter; texts from outside (host names, reports) are
// bound and read as blobs, so any bytes they hold come back exactly as they went in.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zl {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, std::string_view sql);  // ok() tells whether it was prepared
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // Parameters count from 1, as SQLite's do.
  void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void BindBlob(int index, std::string_view bytes);
  void BindNull(int index) { sqlite3_bind_null(stmt_, index); }
  void Bind(int index, std::optional<int64_t> value);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  // Ready for the next run: results dropped, bindings cleared.
  void Reset();

  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::optional<int64_t> OptionalInt(int column) const;
  std::string Bytes(int column) const;
  // The same, valid until the statement steps, resets or is read again at that column.
  std::string_view BytesView(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection() { Close(); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // sqlite3_open_v2 with flags (SQLITE_OPEN_URI is added); the result code. The connection is
  // kept even on a failure, for its message, until Close.
  int Open(const std::string& name, int flags);
  void Close();

  sqlite3* get() const { return db_; }
  bool is_open() const { return db_ != nullptr; }

  // Runs statements that take no parameters (the schema, pragmas); the result code.
  int Exec(const char* sql);
  // The first column of the first row of a statement without parameters, or nullopt.
  std::optional<int64_t> QueryInt(const char* sql);
  // The first column of the first row as text ("ok" from an integrity check), or nullopt.
  std::optional<std::string> QueryText(const char* sql);
  std::string ErrorMessage() const;

 private:
  sqlite3* db_ = nullptr;
};

// SQLite's primary result code of an extended one.
inline int PrimaryCode(int code) { return code & 0xFF; }

// A result code that is no failure: done, a row, or plain success.
inline bool IsSqliteSuccess(int rc) {
  return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Runs a statement that returns no rows (or whose rows do not matter) to its end, and resets it:
// SQLITE_DONE or the failure's code.
int RunToEnd(SqliteStatement& st);
// The same for a statement prepared for this one run, its parameters bound from 1 in order.
int RunToEnd(sqlite3* db, const char* sql, std::initializer_list<int64_t> values);

}  // namespace zl
