// The spans of the record: the times polling ran, and each route watch, as their marks tell, each
// a row from its start to where the record last wrote while it ran, with what ran (its kind, the
// watch's entry and target), this machine's name and the local address the probes went from.
// The time between two spans of polling is a gap in polling's record (polling was off, or the
// record paused or the program ended), not a loss; so is a watch's between its spans.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "record/record_types.h"
#include "record/sqlite_handle.h"

namespace zl {

class SpanLog {
 public:
  // On each opening of the file; Finalize before the connection closes.
  bool Prepare(sqlite3* db);
  void Finalize();

  // Anything runs, as the marks tell.
  bool polling() const { return !running_.empty(); }

  // What runs on after a pause of the record: its time unrecorded is a gap, so a new span
  // starts where the record takes up again (at start_ms). An SQLite result code.
  int Resume(int64_t start_ms);
  // source (by its kind, entry and target) turned on or off at time_ms.
  int Mark(bool started, const SpanSource& source, int64_t time_ms);
  // What runs has run until now: the spans' ends move on with every commit, so after a crash
  // the gap starts where the record last wrote.
  int Extend(int64_t now_ms);
  // The record was emptied: what runs starts a span anew at now_ms.
  int Restart(int64_t now_ms);

  // Kept before a transaction and put back when it is rolled back.
  using Key = std::tuple<SeriesKind, std::string, std::string>;  // kind, entry, target
  struct Running {
    SpanSource source;
    std::optional<int64_t> open;  // its row, once written
  };
  using State = std::map<Key, Running>;
  const State& state() const { return running_; }
  void Restore(State state) { running_ = std::move(state); }
  // The file is closed, or was not written: the spans of what runs are started again on the
  // next write.
  void Forget();

 private:
  int Start(Running& running, int64_t start_ms);
  int End(Running& running, int64_t time_ms);

  SqliteStatement insert_, extend_;
  sqlite3* db_ = nullptr;
  std::string machine_;  // this machine's name, asked once
  State running_;
};

}  // namespace zl
