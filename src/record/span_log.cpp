#include "record/span_log.h"

namespace zl {

bool SpanLog::Prepare(sqlite3* db) {
  db_ = db;
  insert_ = SqliteStatement(db, "INSERT INTO span(start, end) VALUES(?,?)");
  extend_ = SqliteStatement(db, "UPDATE span SET end=max(end, ?) WHERE id=?");
  return insert_.ok() && extend_.ok();
}

void SpanLog::Finalize() {
  insert_ = SqliteStatement();
  extend_ = SqliteStatement();
  db_ = nullptr;
}

int SpanLog::Start(int64_t start_ms) {
  insert_.Bind(1, start_ms);
  insert_.Bind(2, start_ms);
  const int rc = RunToEnd(insert_);
  if (rc == SQLITE_DONE) open_ = sqlite3_last_insert_rowid(db_);
  return rc;
}

int SpanLog::Resume(int64_t start_ms) {
  if (!polling_ || open_) return SQLITE_DONE;
  return Start(start_ms);
}

int SpanLog::Mark(bool started, int64_t time_ms) {
  int rc = SQLITE_DONE;
  if (started && !open_) {
    rc = Start(time_ms);
  } else if (!started && open_) {
    extend_.Bind(1, time_ms);
    extend_.Bind(2, *open_);
    rc = RunToEnd(extend_);
    if (rc == SQLITE_DONE) open_.reset();
  }
  if (rc == SQLITE_DONE) polling_ = started;
  return rc;
}

int SpanLog::Extend(int64_t now_ms) {
  if (!open_) return SQLITE_DONE;
  extend_.Bind(1, now_ms);
  extend_.Bind(2, *open_);
  return RunToEnd(extend_);
}

int SpanLog::Restart(int64_t now_ms) {
  open_.reset();
  return polling_ ? Start(now_ms) : SQLITE_DONE;
}

}  // namespace zl
