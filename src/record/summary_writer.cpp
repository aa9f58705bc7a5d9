#include "record/summary_writer.h"

#include <algorithm>
#include <string>

#include "record/interval_summary.h"
#include "record/record_tiers.h"
#include "record/summary_row.h"

namespace zl {
namespace {

// A sample handed over this long after its interval ended still counts in that interval's
// summary: the summary waits for it. One that comes later makes the summary again, and that
// summary waits as long again from then, for the others that come late with it (replies of a
// slow path that keep coming in for a while), so it is made once for them all, not once a batch.
constexpr int64_t kSummaryGraceMs = 2000;

}  // namespace

bool SummaryWriter::Prepare(sqlite3* db) {
  db_ = db;
  // In time order: the jitter and the bursts follow the probes one after the other.
  interval_samples_ = SqliteStatement(
      db, "SELECT rtt_us FROM sample WHERE series=? AND t>=? AND t<? ORDER BY t, n");
  std::string placeholders;
  for (int i = 0; i < kSummaryFigureCount; ++i) placeholders += ",?";
  upsert_summary_ =
      SqliteStatement(db, std::string("INSERT OR REPLACE INTO summary(series, "
                                      "length_ms, start, ") +
                              kSummaryFigureColumns + ") VALUES(?,?,?" + placeholders + ")");
  finer_summaries_ =
      SqliteStatement(db, std::string("SELECT ") + kSummaryFigureColumns +
                              " FROM summary WHERE series=? AND length_ms=? AND start>=? AND "
                              "start<? ORDER BY start");
  return interval_samples_.ok() && upsert_summary_.ok() && finer_summaries_.ok();
}

void SummaryWriter::Finalize() {
  for (SqliteStatement* st : {&interval_samples_, &upsert_summary_, &finer_summaries_})
    *st = SqliteStatement();
  db_ = nullptr;
}

void SummaryWriter::Forget() {
  dirty_.clear();
  summarized_.clear();
}

int SummaryWriter::FindUnsummarized() {
  SqliteStatement ids(db_, "SELECT id FROM series");
  SqliteStatement last(db_, "SELECT max(start) FROM summary WHERE series=? AND length_ms=?");
  SqliteStatement after(db_, "SELECT t FROM sample WHERE series=? AND t>=? ORDER BY t");
  if (!ids.ok() || !last.ok() || !after.ok()) return sqlite3_extended_errcode(db_);
  int rc;
  while ((rc = ids.Step()) == SQLITE_ROW) {
    const int64_t series = ids.Int(0);
    for (const SummaryTier& tier : kSummaryTiers) {
      last.Bind(1, series);
      last.Bind(2, tier.length_ms);
      int64_t from = INT64_MIN;
      if (last.Step() == SQLITE_ROW && !last.IsNull(0)) from = last.Int(0);
      last.Reset();
      after.Bind(1, series);
      after.Bind(2, from);
      int step;
      while ((step = after.Step()) == SQLITE_ROW)
        MarkDirty({{series, tier.length_ms, IntervalStart(after.Int(0), tier.length_ms)}}, 0);
      after.Reset();
      if (step != SQLITE_DONE) return step;
    }
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int SummaryWriter::Summarize(const IntervalKey& key) {
  const auto& [series, length, start] = key;
  interval_samples_.Bind(1, series);
  interval_samples_.Bind(2, start);
  interval_samples_.Bind(3, start + length);
  IntervalAccumulator& acc = acc_;
  acc.Start(start, length);
  int rc;
  while ((rc = interval_samples_.Step()) == SQLITE_ROW) {
    if (interval_samples_.IsNull(0))
      acc.AddLost();
    else
      acc.AddReply(static_cast<uint32_t>(interval_samples_.Int(0)));
  }
  interval_samples_.Reset();
  if (rc != SQLITE_DONE) return rc;
  if (acc.empty()) return SQLITE_OK;  // its samples are gone (aged out): the summary stays
  IntervalSummary s = acc.Summary();
  if (length != kSummaryTiers[0].length_ms) {
    // Past the cap, a fast poll may have lost the oldest samples of a long interval before it
    // ended; its minutes were summarized whole when each of them ended. Then the interval is
    // made of its minutes: the counts and extremes stay exact, the percentiles are weighed.
    finer_summaries_.Bind(1, series);
    finer_summaries_.Bind(2, kSummaryTiers[0].length_ms);
    finer_summaries_.Bind(3, start);
    finer_summaries_.Bind(4, start + length);
    std::optional<IntervalSummary> merged;
    while ((rc = finer_summaries_.Step()) == SQLITE_ROW) {
      IntervalSummary minute;
      ReadSummaryFigures(finer_summaries_, 0, &minute);
      merged = merged ? MergeSummaries(*merged, minute) : minute;
    }
    finer_summaries_.Reset();
    if (rc != SQLITE_DONE) return rc;
    if (merged && merged->count > s.count) {
      merged->start_ms = start;
      merged->length_ms = length;
      s = *merged;
    }
  }
  SqliteStatement& up = upsert_summary_;
  up.Bind(1, series);
  up.Bind(2, length);
  up.Bind(3, start);
  BindSummaryFigures(up, 4, s);
  return RunToEnd(up);
}

std::optional<int64_t> SummaryWriter::NextDueMs() const {
  std::optional<int64_t> due;
  for (const auto& [key, at] : dirty_) {
    if (!due || at < *due) due = at;
  }
  return due;
}

void SummaryWriter::MarkDirty(const std::set<IntervalKey>& touched, int64_t now_ms) {
  for (const IntervalKey& key : touched) {
    const auto& [series, length, start] = key;
    int64_t due = start + length + kSummaryGraceMs;
    if (summarized_.contains(key)) due = std::max(due, now_ms + kSummaryGraceMs);
    dirty_.emplace(key, due);  // one that waits already keeps its time
  }
}

int SummaryWriter::SummarizeEnded(int64_t now_ms, bool all, std::set<IntervalKey>* done) {
  for (const auto& [key, due] : dirty_) {
    if (!all && due > now_ms) continue;
    const int rc = Summarize(key);
    if (!IsSqliteSuccess(rc)) return rc;
    done->insert(key);
  }
  return SQLITE_OK;
}

void SummaryWriter::Committed(const std::set<IntervalKey>& done, int64_t now_ms) {
  for (const IntervalKey& key : done) {
    dirty_.erase(key);
    summarized_.insert(key);
  }
  std::erase_if(summarized_, [&](const IntervalKey& key) {
    return std::get<1>(key) + std::get<2>(key) < now_ms - kHourMs;
  });
}

}  // namespace zl
