// The summaries of the record's intervals (record_tiers.h): which intervals were written to and
// when each summary is due (after a grace for the probes that come late), and the writing of a
// summary from its interval's samples, or from its minutes where the samples are no longer whole.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "record/interval_summary.h"
#include "record/sqlite_handle.h"

namespace zl {

class SummaryWriter {
 public:
  using IntervalKey = std::tuple<int64_t, int64_t, int64_t>;  // series, length, start
  // Intervals written to whose summaries are not yet written for what they hold now, with the
  // time each summary is due.
  using Pending = std::map<IntervalKey, int64_t>;

  // On each opening of the file; Finalize before the connection closes.
  bool Prepare(sqlite3* db);
  void Finalize();
  // Forgets every interval (a new file, or one emptied).
  void Forget();

  // A process that ended without closing the record left its last intervals without their
  // summaries: each series' samples after its last summary of a tier are summarized again.
  int FindUnsummarized();

  // The intervals a batch wrote to, at now_ms.
  void MarkDirty(const std::set<IntervalKey>& touched, int64_t now_ms);
  // Writes the summaries due by now_ms (all: every one pending), and names them in done.
  int SummarizeEnded(int64_t now_ms, bool all, std::set<IntervalKey>* done);
  // The transaction that wrote done is committed.
  void Committed(const std::set<IntervalKey>& done, int64_t now_ms);

  std::optional<int64_t> NextDueMs() const;

  // Kept before a transaction and put back when it is rolled back.
  const Pending& pending() const { return dirty_; }
  void Restore(Pending pending) { dirty_ = std::move(pending); }

 private:
  int Summarize(const IntervalKey& key);

  sqlite3* db_ = nullptr;
  SqliteStatement interval_samples_, upsert_summary_, finer_summaries_;
  IntervalAccumulator acc_;  // one for every interval, so its buffer is made once
  Pending dirty_;
  // Intervals of the last hour whose summaries this store wrote: a sample that comes for one
  // of them later makes it again, after a grace of its own.
  std::set<IntervalKey> summarized_;
};

}  // namespace zl
