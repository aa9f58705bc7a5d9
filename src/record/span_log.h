// The spans of the record: the times polling ran, as the polling marks tell, each a row from its
// start to where the record last wrote while it ran. The time between two spans is a gap in the
// record (polling was off, or the record paused or the program ended), not a loss.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>

#include "record/sqlite_handle.h"

namespace zl {

class SpanLog {
 public:
  // On each opening of the file; Finalize before the connection closes.
  bool Prepare(sqlite3* db);
  void Finalize();

  bool polling() const { return polling_; }
  bool has_open_span() const { return open_.has_value(); }

  // Polling that runs on after a pause of the record: its time unrecorded is a gap, so a new
  // span starts where the record takes up again (at start_ms). An SQLite result code.
  int Resume(int64_t start_ms);
  // Polling turned on or off at time_ms.
  int Mark(bool started, int64_t time_ms);
  // Polling that runs has run until now: the span's end moves on with every commit, so after a
  // crash the gap starts where the record last wrote.
  int Extend(int64_t now_ms);
  // The record was emptied: polling that runs starts a span anew at now_ms.
  int Restart(int64_t now_ms);

  // Kept before a transaction and put back when it is rolled back.
  struct State {
    std::optional<int64_t> open;
    bool polling = false;
  };
  State state() const { return {open_, polling_}; }
  void Restore(const State& state) { open_ = state.open, polling_ = state.polling; }
  // The file is closed, or was not written: the span of polling that runs (if it does) is
  // started again on the next write.
  void Forget() { open_.reset(); }

 private:
  int Start(int64_t start_ms);

  SqliteStatement insert_, extend_;
  sqlite3* db_ = nullptr;
  std::optional<int64_t> open_;  // the span of the polling that runs now
  bool polling_ = false;         // polling is on, as the marks tell
};

}  // namespace zl
