/*
 * Turns start and stop marks into rows of the span table and moves their ends on while the source
 * runs. running_ holds the sources that are on; one whose `open` is empty has no row to extend
 * until Resume or Restart inserts one. Calls that write need a successful Prepare first. They stop
 * at the first SQLite failure and return its code, when earlier sources may already have been
 * written.
 */
#include "record/span_log.h"

#include "platform/local_address.h"

namespace zl {

bool SpanLog::Prepare(sqlite3* db) {
  db_ = db;
  if (machine_.empty()) machine_ = LocalHostName();
  insert_ = SqliteStatement(db,
                            "INSERT INTO span(start, end, kind, entry, target, machine, "
                            "local_address) VALUES(?,?,?,?,?,?,?)");
  // max keeps an end from moving back when the clock does: an end of 5000 stays 5000 when 4000 is
  // bound.
  extend_ = SqliteStatement(db, "UPDATE span SET end=max(end, ?) WHERE id=?");
  return insert_.ok() && extend_.ok();
}

void SpanLog::Finalize() {
  insert_ = SqliteStatement();
  extend_ = SqliteStatement();
  db_ = nullptr;
}

void SpanLog::Forget() {
  for (auto& [key, running] : running_) running.open.reset();
}

int SpanLog::Start(Running& running, int64_t start_ms) {
  const SpanSource& s = running.source;
  insert_.Bind(1, start_ms);
  // The end starts out equal to the start, so a span has no length until End first moves it.
  insert_.Bind(2, start_ms);
  insert_.Bind(3, int64_t{static_cast<int>(s.kind)});
  insert_.BindBlob(4, s.entry);
  insert_.BindBlob(5, s.target);
  insert_.BindBlob(6, s.machine.empty() ? machine_ : s.machine);
  insert_.BindBlob(7, s.local_address);
  const int rc = RunToEnd(insert_);
  if (rc == SQLITE_DONE) running.open = sqlite3_last_insert_rowid(db_);
  return rc;
}

int SpanLog::End(Running& running, int64_t time_ms) {
  // Without a row there is nothing to extend; reporting success lets Mark still drop the source.
  if (!running.open) return SQLITE_DONE;
  extend_.Bind(1, time_ms);
  extend_.Bind(2, *running.open);
  return RunToEnd(extend_);
}

int SpanLog::Resume(int64_t start_ms) {
  for (auto& [key, running] : running_) {
    if (running.open) continue;
    if (const int rc = Start(running, start_ms); rc != SQLITE_DONE) return rc;
  }
  return SQLITE_DONE;
}

// The map changes only after the write succeeded, so a failed mark can be given again.
int SpanLog::Mark(bool started, const SpanSource& source, int64_t time_ms) {
  Key key{source.kind, source.entry, source.target};
  auto it = running_.find(key);
  if (started) {
    if (it != running_.end()) return SQLITE_DONE;  // runs already
    Running running{source, std::nullopt};
    const int rc = Start(running, time_ms);
    if (rc == SQLITE_DONE) running_.emplace(std::move(key), std::move(running));
    return rc;
  }
  if (it == running_.end()) return SQLITE_DONE;
  const int rc = End(it->second, time_ms);
  if (rc == SQLITE_DONE) running_.erase(it);
  return rc;
}

int SpanLog::Extend(int64_t now_ms) {
  for (auto& [key, running] : running_) {
    if (const int rc = End(running, now_ms); rc != SQLITE_DONE) return rc;
  }
  return SQLITE_DONE;
}

int SpanLog::Restart(int64_t now_ms) {
  for (auto& [key, running] : running_) {
    // The old id must go first: an update by it could succeed without changing any row.
    running.open.reset();
    if (const int rc = Start(running, now_ms); rc != SQLITE_DONE) return rc;
  }
  return SQLITE_DONE;
}

}  // namespace zl
