#include "record/record_upkeep.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "record/record_tiers.h"

namespace zl {
namespace {

constexpr int64_t kAgeOutEveryMs = kMinuteMs;
// How much a file may shrink in one go, in pages, so that one write never waits long for it
// (and the log, which carries every page moved, stays within its share of the cap).
constexpr int64_t kShrinkPagesPerWrite = 1024;
// The most raw samples one step of the cap's cut deletes, each step a transaction of its own:
// SQLite here overwrites what it deletes (secure_delete), so a step writes about the pages it
// frees into the log, and a cut made in one go grew the log by twice a sixteenth of the cap.
// A step writes about what a batch does.
constexpr int64_t kTrimRowsPerStep = static_cast<int64_t>(kMaxBatchEvents) / 2;

// The time of the rows-th oldest raw sample of all series (the newest one's when there are
// fewer), into *cut; nullopt when there are none. Each series' samples lie in time order under
// its key, so this merges the series' oldest ones, reading each a chunk at a time, rather than
// sorting the table.
int OldestSamplesCut(sqlite3* db, int64_t rows, std::vector<int64_t>* series,
                     std::optional<int64_t>* cut) {
  cut->reset();
  std::vector<int64_t>& ids = *series;
  ids.clear();
  {
    SqliteStatement st(db, "SELECT DISTINCT series FROM sample");
    if (!st.ok()) return sqlite3_extended_errcode(db);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) ids.push_back(st.Int(0));
    if (rc != SQLITE_DONE) return rc;
  }
  if (ids.empty()) return SQLITE_OK;
  SqliteStatement chunk(db, "SELECT t FROM sample WHERE series=? AND t>? ORDER BY t LIMIT ?");
  if (!chunk.ok()) return sqlite3_extended_errcode(db);
  const int64_t chunk_rows =
      std::clamp<int64_t>(rows / static_cast<int64_t>(ids.size()) + 1, 16, 1024);
  struct Head {
    std::vector<int64_t> times;  // read, not yet taken
    size_t next = 0;
    int64_t after = INT64_MIN;  // read up to this time (all of its samples)
    bool done = false;
  };
  std::vector<Head> heads(ids.size());
  // Reads the series' next chunk; a chunk ends on a whole millisecond, so that the next read
  // (after that time) loses none of its samples.
  auto refill = [&](size_t i) {
    Head& h = heads[i];
    h.times.clear();
    h.next = 0;
    chunk.Bind(1, ids[i]);
    chunk.Bind(2, h.after);
    chunk.Bind(3, chunk_rows);
    int rc;
    while ((rc = chunk.Step()) == SQLITE_ROW) h.times.push_back(chunk.Int(0));
    chunk.Reset();
    if (rc != SQLITE_DONE) return rc;
    if (static_cast<int64_t>(h.times.size()) < chunk_rows) {
      h.done = h.times.empty();
    } else {
      // The last millisecond read may go on past the chunk: left to the next read whole.
      const int64_t last = h.times.back();
      while (!h.times.empty() && h.times.back() == last) h.times.pop_back();
      if (h.times.empty()) {
        // One millisecond holds more than a chunk: its samples are counted by one read.
        SqliteStatement all(db, "SELECT count(*) FROM sample WHERE series=? AND t=?");
        if (!all.ok()) return sqlite3_extended_errcode(db);
        all.Bind(1, ids[i]);
        all.Bind(2, last);
        if ((rc = all.Step()) != SQLITE_ROW) return rc;
        h.times.assign(static_cast<size_t>(all.Int(0)), last);
      }
    }
    if (!h.times.empty()) h.after = h.times.back();
    return SQLITE_OK;
  };
  using Entry = std::pair<int64_t, size_t>;  // time, series index
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> oldest;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (int rc = refill(i); rc != SQLITE_OK) return rc;
    if (!heads[i].done) oldest.emplace(heads[i].times[0], i);
  }
  for (int64_t taken = 0; taken < rows && !oldest.empty(); ++taken) {
    const auto [t, i] = oldest.top();
    oldest.pop();
    *cut = t;
    Head& h = heads[i];
    if (++h.next == h.times.size()) {
      if (int rc = refill(i); rc != SQLITE_OK) return rc;
    }
    if (!h.done && h.next < h.times.size()) oldest.emplace(h.times[h.next], i);
  }
  return SQLITE_OK;
}

}  // namespace

RecordUpkeep::RecordUpkeep(int keep_days, int64_t size_cap_bytes)
    : size_cap_bytes_(size_cap_bytes) {
  SetKeepDays(keep_days);
}

void RecordUpkeep::SetKeepDays(int days) {
  keep_days_ = std::clamp(days, kMinKeepDays, kMaxKeepDays);
  last_age_out_ms_ = 0;
}

bool RecordUpkeep::AgeOutDue(int64_t now_ms) const {
  return now_ms - last_age_out_ms_ >= kAgeOutEveryMs;
}

void RecordUpkeep::AfterBatch(RecordFile& file, int64_t now_ms, bool age_out, bool* series_gone) {
  if (age_out && AgeOut(file, now_ms, series_gone) == SQLITE_OK) last_age_out_ms_ = now_ms;
  TrimToCap(file);
  ShrinkFile(file, kShrinkPagesPerWrite);  // a failure here costs only disk space
}

int RecordUpkeep::AgeOut(RecordFile& file, int64_t now_ms, bool* series_gone) {
  SqliteConnection& conn = file.db();
  sqlite3* db = conn.get();
  const int64_t keep_ms = keep_days_ * kDayMs;
  std::vector<int64_t> ids;
  {
    SqliteStatement st(db, "SELECT id FROM series");
    if (!st.ok()) return sqlite3_extended_errcode(db);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) ids.push_back(st.Int(0));
    if (rc != SQLITE_DONE) return rc;
  }
  const int64_t raw_cut = IntervalStart(now_ms - std::min(kRawKeepMs, keep_ms), kMinuteMs);
  // In steps of a transaction each, as the cap's cut: a retention made shorter may drop most of
  // the file at once, and the log carries every page it frees.
  SqliteStatement raw(db,
                      "DELETE FROM sample WHERE (series, t, n) IN (SELECT series, t, n FROM "
                      "sample WHERE series=? AND t<? ORDER BY t LIMIT ?)");
  SqliteStatement sums(db,
                       "DELETE FROM summary WHERE (series, length_ms, start) IN (SELECT series, "
                       "length_ms, start FROM summary WHERE series=? AND length_ms=? AND start<? "
                       "LIMIT ?)");
  if (!raw.ok() || !sums.ok()) return sqlite3_extended_errcode(db);
  // values: the statement's parameters, the last of them its LIMIT.
  auto in_steps = [&](SqliteStatement& st, std::initializer_list<int64_t> values) {
    for (;;) {
      int rc = conn.Exec("BEGIN IMMEDIATE");
      if (rc != SQLITE_OK) return rc;
      int index = 1;
      for (int64_t value : values) st.Bind(index++, value);
      rc = RunToEnd(st);
      const int changes = sqlite3_changes(db);
      if (rc == SQLITE_DONE) rc = conn.Exec("COMMIT");
      if (rc != SQLITE_OK) {
        conn.Exec("ROLLBACK");
        return rc;
      }
      if (changes < *std::prev(values.end())) return SQLITE_OK;
    }
  };
  for (int64_t id : ids) {
    // Steps of one series as long as those of all together were before, when the rows lay in
    // the order they came and a step of one touched the pages of all.
    const int64_t rows = std::max<int64_t>(64, kTrimRowsPerStep / static_cast<int64_t>(ids.size()));
    int rc = in_steps(raw, {id, raw_cut, rows});
    if (rc != SQLITE_OK) return rc;
    for (const SummaryTier& tier : kSummaryTiers) {
      // A finer tier ends on a boundary of the coarser ones, so the two meet without a hole.
      const int64_t cut =
          IntervalStart(now_ms - std::min(tier.keep_ms, keep_ms), kSummaryTiers.back().length_ms);
      rc = in_steps(sums, {id, tier.length_ms, cut, kTrimRowsPerStep / 4});
      if (rc != SQLITE_OK) return rc;
    }
  }
  int rc = RunToEnd(db, "DELETE FROM span WHERE end<?", {now_ms - keep_ms});
  if (rc == SQLITE_DONE) rc = RunToEnd(db, "DELETE FROM link_test WHERE t<?", {now_ms - keep_ms});
  if (rc == SQLITE_DONE)
    rc = RunToEnd(db, "DELETE FROM route_change WHERE t<?", {now_ms - keep_ms});
  if (rc == SQLITE_DONE)
    rc = RunToEnd(db,
                  "DELETE FROM series WHERE NOT EXISTS(SELECT 1 FROM sample WHERE "
                  "series=series.id) AND NOT EXISTS(SELECT 1 FROM summary WHERE "
                  "summary.series=series.id)",
                  {});
  *series_gone = true;
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int RecordUpkeep::TrimToCap(RecordFile& file) {
  // The file, its write-ahead log and one batch's growth stay under the cap: the data is kept
  // below seven eighths of it, less the log's share and room for two batches (the log holds one
  // transaction past its checkpoint mark, which writes about twice a batch's bytes), and is
  // cut back by a sixteenth each time. The cut goes in steps, each a transaction that writes
  // about a batch's worth, so the log never holds more than its share and one transaction.
  const int64_t cap = size_cap_bytes_;
  const int64_t wal_bytes = WalShareOf(cap, file.PageBytes()).bytes;
  const int64_t high = cap / 8 * 7 - wal_bytes - 2 * kBatchBytes;
  const int64_t low = high - cap / 16;
  int64_t used = file.UsedBytes();
  if (used <= high) return SQLITE_OK;
  SqliteConnection& conn = file.db();
  sqlite3* db = conn.get();
  SqliteStatement raw(db, "DELETE FROM sample WHERE series=? AND t<=?");
  SqliteStatement sums(db,
                       "DELETE FROM summary WHERE (series, length_ms, start) IN (SELECT series, "
                       "length_ms, start FROM summary WHERE length_ms=? ORDER BY start LIMIT ?)");
  if (!raw.ok() || !sums.ok()) return sqlite3_extended_errcode(db);
  size_t tier = 0;  // raw first, then the summaries from the finest
  while (used > low) {
    const int64_t rows = std::clamp<int64_t>((used - low) / kRawSampleBytes, 256, kTrimRowsPerStep);
    int rc = conn.Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    int64_t changes = 0;
    if (tier == 0) {
      // The oldest samples of all series, to the time of the rows-th oldest.
      std::vector<int64_t> ids;
      std::optional<int64_t> cut;
      rc = OldestSamplesCut(db, rows, &ids, &cut);
      rc = rc == SQLITE_OK ? SQLITE_DONE : rc;
      for (size_t i = 0; cut && rc == SQLITE_DONE && i < ids.size(); ++i) {
        raw.Bind(1, ids[i]);
        raw.Bind(2, *cut);
        rc = RunToEnd(raw);
        changes += sqlite3_changes(db);
      }
    } else {
      sums.Bind(1, kSummaryTiers[tier - 1].length_ms);
      // A summary row is about four raw samples' bytes.
      sums.Bind(2, std::max<int64_t>(16, rows / 4));
      rc = RunToEnd(sums);
      changes = sqlite3_changes(db);
    }
    if (rc == SQLITE_DONE) rc = conn.Exec("COMMIT");
    if (rc != SQLITE_OK) {
      conn.Exec("ROLLBACK");
      return rc;
    }
    if (changes == 0 && ++tier > kSummaryTiers.size()) break;
    used = file.UsedBytes();
  }
  // Each step's commit checkpoints the log once it holds its share, and the next step starts it
  // over, unless a reader still reads its older frames; this waits (up to the busy time-out)
  // for such a reader, so that the writes after the cut start the log over too.
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  return SQLITE_OK;
}

int RecordUpkeep::ShrinkFile(RecordFile& file, int64_t max_pages) {
  // Free pages up to an eighth of the cap are kept for the next writes (the cap's cut frees a
  // sixteenth at a time, which the next batches fill again); beyond that (after a clear, or a
  // shorter retention) the file gives them back, a bounded number per write.
  SqliteConnection& conn = file.db();
  const int64_t page = file.PageBytes();
  const int64_t free_pages = conn.QueryInt("PRAGMA freelist_count").value_or(0);
  const int64_t keep = size_cap_bytes_ / 8 / page;
  if (free_pages <= keep) return SQLITE_OK;
  const int64_t pages =
      std::min({free_pages - keep, max_pages, WalShareOf(size_cap_bytes_, page).pages});
  const std::string sql = "PRAGMA incremental_vacuum(" + std::to_string(pages) + ")";
  return conn.Exec(sql.c_str());
}

}  // namespace zl
