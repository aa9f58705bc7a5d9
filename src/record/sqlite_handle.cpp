/*
 * Ties SQLite statements and connections to the lifetime of C++ objects and carries values in and
 * out of them. A statement is prepared once, then bound, stepped and reset for each run; RunToEnd
 * does the last two, leaving it ready to bind again. Failures show as result codes, a false ok()
 * or nullopt.
 */
#include "record/sqlite_handle.h"

namespace zl {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is released here, so assigning an empty SqliteStatement is a way
    // to finalize one early.
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

void SqliteStatement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob still binds as a blob (a null pointer would bind NULL).
  static const char kEmpty = 0;
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may be
  // passed.
  sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                      SQLITE_TRANSIENT);
}

void SqliteStatement::Bind(int index, std::optional<int64_t> value) {
  if (value)
    Bind(index, *value);
  else
    BindNull(index);
}

void SqliteStatement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the bindings; clearing them makes a parameter that is not bound
  // again NULL instead of the last run's value.
  sqlite3_clear_bindings(stmt_);
}

int RunToEnd(SqliteStatement& st) {
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
  }
  // The code is already in rc, so the reset does not lose a failure.
  st.Reset();
  return rc;
}

int RunToEnd(sqlite3* db, const char* sql, std::initializer_list<int64_t> values) {
  SqliteStatement st(db, sql);
  if (!st.ok()) return sqlite3_errcode(db);
  int index = 1;
  for (int64_t value : values) st.Bind(index++, value);
  return RunToEnd(st);
}

std::optional<int64_t> SqliteStatement::OptionalInt(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

std::string_view SqliteStatement::BytesView(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  // The size is asked for after the blob, so that it belongs to the form the pointer refers to.
  // NULL and a zero-length blob both come back as an empty view.
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string SqliteStatement::Bytes(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

int SqliteConnection::Open(const std::string& name, int flags) {
  Close();
  return sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_URI, nullptr);
}

void SqliteConnection::Close() {
  // With statements still open, sqlite3_close_v2 defers the real close until the last of them is
  // finalized.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int SqliteConnection::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

std::optional<int64_t> SqliteConnection::QueryInt(const char* sql) {
  SqliteStatement st(db_, sql);
  if (!st.ok() || st.Step() != SQLITE_ROW) return std::nullopt;
  // A NULL gives nullopt too, just as a failure or a missing row does; QueryText returns an empty
  // string for NULL.
  return st.OptionalInt(0);
}

std::optional<std::string> SqliteConnection::QueryText(const char* sql) {
  SqliteStatement st(db_, sql);
  if (!st.ok() || st.Step() != SQLITE_ROW) return std::nullopt;
  return st.Bytes(0);
}

std::string SqliteConnection::ErrorMessage() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
}

}  // namespace zl
