#include "record/record_store.h"

#include <algorithm>
#include <functional>

#include "record/process_run.h"
#include "record/record_failure.h"
#include "record/sample_sink.h"

namespace zl {
namespace {

RecordStoreOptions Bounded(RecordStoreOptions options) {
  options.size_cap_bytes = std::max(options.size_cap_bytes, kMinSizeCapBytes);
  return options;
}

size_t Mix(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

size_t RecordStore::SeriesIdHash::operator()(const SeriesIdView& key) const {
  const auto& [host, address, hop, entry, target, kind] = key;
  size_t h = std::hash<std::string_view>()(host);
  h = Mix(h, std::hash<std::string_view>()(address));
  h = Mix(h, std::hash<int>()(hop));
  h = Mix(h, std::hash<std::string_view>()(entry));
  h = Mix(h, std::hash<std::string_view>()(target));
  return Mix(h, std::hash<int>()(static_cast<int>(kind)));
}

size_t RecordStore::SeriesIdHash::operator()(const SeriesIdKey& key) const {
  const auto& [host, address, hop, entry, target, kind] = key;
  return (*this)(SeriesIdView{host, address, hop, entry, target, kind});
}

namespace {

}  // namespace

RecordStore::RecordStore(std::string path, RecordStoreOptions options)
    : options_(Bounded(options)),
      run_(options_.run != 0 ? options_.run : ProcessRun()),
      file_(std::move(path), options_.size_cap_bytes, options_.busy_timeout_ms),
      upkeep_(options_.keep_days, options_.size_cap_bytes) {}

RecordStore::~RecordStore() {
  if (file_.is_open()) Close(UtcNowMs());
}

void RecordStore::SetKeepDays(int days) { upkeep_.SetKeepDays(days); }

std::optional<std::string> RecordStore::TakeNotice() { return file_.TakeNotice(); }

int64_t RecordStore::FileBytes() { return file_.FileBytes(); }

std::optional<int64_t> RecordStore::NextSummaryDueMs() const { return summaries_.NextDueMs(); }

RecordStatus RecordStore::Open(int64_t now_ms) {
  CloseDb();
  ForgetSeries();
  summaries_.Forget();
  spans_.Forget();
  upkeep_.Restart();
  RecordStatus status = file_.Open(now_ms);
  if (status != RecordStatus::kRecording) return status;
  int rc = Prepare() ? SQLITE_OK : sqlite3_extended_errcode(file_.db().get());
  if (rc == SQLITE_OK) rc = summaries_.FindUnsummarized();
  if (!IsSqliteSuccess(rc)) {
    status = file_.StatusOf(rc);
    CloseDb();
  }
  return status;
}

void RecordStore::CloseDb() {
  // Statements first: a connection closed with statements left stays open (and holds the file)
  // until the last of them goes.
  for (SqliteStatement* st : {&insert_sample_, &next_n_, &find_series_, &insert_series_,
                              &insert_link_test_, &insert_route_change_})
    *st = SqliteStatement();
  spans_.Finalize();
  summaries_.Finalize();
  file_.Close();
}

bool RecordStore::Prepare() {
  sqlite3* db = file_.db().get();
  insert_sample_ =
      SqliteStatement(db, "INSERT INTO sample(series, t, n, rtt_us, status) VALUES(?,?,?,?,?)");
  next_n_ = SqliteStatement(db, "SELECT max(n) + 1 FROM sample WHERE series=? AND t=?");
  find_series_ = SqliteStatement(db,
                                 "SELECT id FROM series WHERE host=? AND address=? AND hop=? AND "
                                 "run=? AND entry=? AND target=? AND kind=?");
  insert_series_ = SqliteStatement(
      db, "INSERT INTO series(host, address, hop, run, entry, target, kind) VALUES(?,?,?,?,?,?,?)");
  insert_link_test_ = SqliteStatement(
      db, "INSERT INTO link_test(t, host, address, rating, report) VALUES(?,?,?,?,?)");
  insert_route_change_ = SqliteStatement(db,
                                         "INSERT INTO route_change(t, entry, target, hop, "
                                         "old_address, new_address) VALUES(?,?,?,?,?,?)");
  const bool summaries = summaries_.Prepare(db);
  const bool spans = spans_.Prepare(db);
  return insert_sample_.ok() && next_n_.ok() && find_series_.ok() && insert_series_.ok() &&
         insert_link_test_.ok() && insert_route_change_.ok() && summaries && spans;
}

RecordStore::KnownSeries* RecordStore::FindSeries(const RecordSample& sample) {
  // Only this process's own series: another program recording into the same file at the same
  // time makes series of its own, so that no series holds the probes of two.
  const SeriesIdView view{sample.host,  sample.address, sample.hop,
                          sample.entry, sample.target,  sample.kind};
  if (auto it = series_.find(view); it != series_.end()) return &it->second;
  auto bind = [&](SqliteStatement& st) {
    st.BindBlob(1, sample.host);
    st.BindBlob(2, sample.address);
    st.Bind(3, int64_t{sample.hop});
    st.Bind(4, run_);
    st.BindBlob(5, sample.entry);
    st.BindBlob(6, sample.target);
    st.Bind(7, int64_t{static_cast<int>(sample.kind)});
  };
  bind(find_series_);
  std::optional<int64_t> id;
  if (find_series_.Step() == SQLITE_ROW) id = find_series_.Int(0);
  find_series_.Reset();
  if (!id) {
    bind(insert_series_);
    if (RunToEnd(insert_series_) != SQLITE_DONE) return nullptr;
    id = sqlite3_last_insert_rowid(file_.db().get());
  }
  SeriesIdKey key{sample.host,  sample.address, sample.hop,
                  sample.entry, sample.target,  sample.kind};
  return &series_.emplace(std::move(key), KnownSeries{.id = *id}).first->second;
}

int RecordStore::InsertSample(KnownSeries& series, const RecordSample& sample) {
  // Probes of one series in the same millisecond are told apart by n. The newest of each
  // series is known here; a sample of an older millisecond (a clock set back, a series this
  // store has not written yet) may meet rows written before, and takes the next n free there.
  const bool fresh = !series.has_last;
  int64_t n = !fresh && series.last_time_ms == sample.time_ms ? series.last_n + 1 : 0;
  auto insert = [&] {
    insert_sample_.Bind(1, series.id);
    insert_sample_.Bind(2, sample.time_ms);
    insert_sample_.Bind(3, n);
    if (sample.rtt_us)
      insert_sample_.Bind(4, int64_t{*sample.rtt_us});
    else
      insert_sample_.BindNull(4);
    insert_sample_.Bind(5, int64_t{sample.status});
    return RunToEnd(insert_sample_);
  };
  int rc = insert();
  // The one constraint a sample can meet is its key's (the others are NOT NULL, always bound).
  if (PrimaryCode(rc) == SQLITE_CONSTRAINT) {
    next_n_.Bind(1, series.id);
    next_n_.Bind(2, sample.time_ms);
    const int step = next_n_.Step();
    if (step == SQLITE_ROW) n = next_n_.Int(0);
    next_n_.Reset();
    if (step != SQLITE_ROW) return step;
    rc = insert();
  }
  if (rc == SQLITE_DONE && (fresh || sample.time_ms >= series.last_time_ms)) {
    series.has_last = true;
    series.last_time_ms = sample.time_ms;
    series.last_n = n;
  }
  return rc;
}

int RecordStore::WriteEvents(std::span<const RecordEvent> events, int64_t now_ms,
                             std::set<IntervalKey>* touched) {
  int rc = SQLITE_OK;
  // A span that a pause of the record ended starts again with the batch's first sample.
  int64_t start = now_ms;
  if (!events.empty()) {
    if (auto* s = std::get_if<RecordSample>(&events.front())) start = s->time_ms;
  }
  if ((rc = spans_.Resume(start)) != SQLITE_DONE) return rc;
  const int64_t oldest_kept = now_ms - kRawKeepMs;
  for (const RecordEvent& event : events) {
    if (auto* s = std::get_if<RecordSample>(&event)) {
      if (s->time_ms < oldest_kept) continue;  // older than anything raw the record keeps
      KnownSeries* series = FindSeries(*s);
      if (!series) return sqlite3_extended_errcode(file_.db().get());
      if ((rc = InsertSample(*series, *s)) != SQLITE_DONE) return rc;
      // Each interval is named once for a run of its samples, not once a sample.
      const bool named = series->touched_write == write_number_;
      series->touched_write = write_number_;
      for (size_t t = 0; t < kSummaryTiers.size(); ++t) {
        const int64_t start = IntervalStart(s->time_ms, kSummaryTiers[t].length_ms);
        if (named && series->touched_start[t] == start) continue;
        series->touched_start[t] = start;
        touched->emplace(series->id, kSummaryTiers[t].length_ms, start);
      }
    } else if (auto* mark = std::get_if<PollingMark>(&event)) {
      if ((rc = spans_.Mark(mark->started, mark->source, mark->time_ms)) != SQLITE_DONE) return rc;
    } else if (auto* test = std::get_if<LinkTestEntry>(&event)) {
      insert_link_test_.Bind(1, test->time_ms);
      insert_link_test_.BindBlob(2, test->host);
      insert_link_test_.BindBlob(3, test->address);
      insert_link_test_.Bind(4, int64_t{test->rating});
      if (test->report)
        insert_link_test_.BindBlob(5, *test->report);
      else
        insert_link_test_.BindNull(5);
      if ((rc = RunToEnd(insert_link_test_)) != SQLITE_DONE) return rc;
    } else if (auto* change = std::get_if<RouteChange>(&event)) {
      insert_route_change_.Bind(1, change->time_ms);
      insert_route_change_.BindBlob(2, change->entry);
      insert_route_change_.BindBlob(3, change->target);
      insert_route_change_.Bind(4, int64_t{change->hop});
      insert_route_change_.BindBlob(5, change->old_address);
      insert_route_change_.BindBlob(6, change->new_address);
      if ((rc = RunToEnd(insert_route_change_)) != SQLITE_DONE) return rc;
    }
  }
  if ((rc = spans_.Extend(now_ms)) != SQLITE_DONE) return rc;
  return SQLITE_OK;
}

RecordStatus RecordStore::WriteBatch(std::span<const RecordEvent> events, int64_t now_ms,
                                     bool more_follows) {
  if (!file_.is_open()) return RecordStatus::kCannotOpen;
  SqliteConnection& db = file_.db();
  for (int attempt = 0;; ++attempt) {
    const auto pending_before = summaries_.pending();
    const SpanLog::State spans_before = spans_.state();
    const bool age_out = upkeep_.AgeOutDue(now_ms);
    ++write_number_;
    int rc = db.Exec("BEGIN IMMEDIATE");
    std::set<IntervalKey> touched;
    if (rc == SQLITE_OK) rc = WriteEvents(events, now_ms, &touched);
    std::set<IntervalKey> done;
    if (IsSqliteSuccess(rc)) {
      summaries_.MarkDirty(touched, now_ms);
      // A summary reads all of its interval's samples: made once the last batch is in, not
      // again for every batch that adds to it.
      if (!more_follows) rc = summaries_.SummarizeEnded(now_ms, false, &done);
    }
    if (IsSqliteSuccess(rc)) rc = db.Exec("COMMIT");
    if (IsSqliteSuccess(rc)) {
      summaries_.Committed(done, now_ms);
      // The batch is in. The upkeep goes in steps of its own.
      bool series_gone = false;
      upkeep_.AfterBatch(file_, now_ms, age_out, &series_gone);
      if (series_gone) ForgetSeries();
      return RecordStatus::kRecording;
    }
    const int code = PrimaryCode(rc) == SQLITE_DONE ? sqlite3_extended_errcode(db.get()) : rc;
    // Before the rollback, which does input and output of its own: the failure's errno.
    const RecordStatus status = file_.StatusOf(code);
    db.Exec("ROLLBACK");
    summaries_.Restore(pending_before);
    spans_.Restore(spans_before);
    ForgetSeries();  // series made in the transaction are gone with it
    if (IsDamagedCode(code) && attempt == 0) {
      // Damaged while in use: moved aside like a damaged file found at the start, and the
      // batch goes into the new record.
      CloseDb();
      if (!file_.MoveAside("was damaged", "damaged", now_ms)) return RecordStatus::kReadOnly;
      const RecordStatus reopened = Open(now_ms);
      if (reopened != RecordStatus::kRecording) return reopened;
      spans_.Restore(spans_before);
      spans_.Forget();
      continue;
    }
    // A connection that failed for anything but another program's lock is opened afresh on
    // the next attempt: the file may have changed under it (permissions, a full disk freed).
    spans_.Forget();
    if (status != RecordStatus::kLocked) CloseDb();
    return status;
  }
}

void RecordStore::Close(int64_t now_ms) {
  if (!file_.is_open()) return;
  SqliteConnection& db = file_.db();
  if (db.Exec("BEGIN IMMEDIATE") == SQLITE_OK) {
    std::set<IntervalKey> done;
    int rc = summaries_.SummarizeEnded(now_ms, true, &done);
    if (IsSqliteSuccess(rc)) rc = spans_.Extend(now_ms);
    if (!IsSqliteSuccess(rc) || db.Exec("COMMIT") != SQLITE_OK) db.Exec("ROLLBACK");
  }
  CloseDb();
  ForgetSeries();
  summaries_.Forget();
  spans_.Forget();
}

RecordStatus RecordStore::Clear(int64_t now_ms) {
  if (!file_.is_open()) {
    const RecordStatus status = Open(now_ms);
    if (status != RecordStatus::kRecording) return status;
  }
  SqliteConnection& db = file_.db();
  int rc = db.Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK)
    rc = db.Exec(
        "DELETE FROM sample; DELETE FROM summary; DELETE FROM span; DELETE FROM link_test; "
        "DELETE FROM route_change; "
        "DELETE FROM series;");
  const SpanLog::State spans_before = spans_.state();
  if (rc == SQLITE_OK) {
    rc = spans_.Restart(now_ms);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = db.Exec("COMMIT");
  if (rc != SQLITE_OK) {
    db.Exec("ROLLBACK");
    spans_.Restore(spans_before);
    return file_.StatusOf(rc);
  }
  ForgetSeries();
  summaries_.Forget();
  // Every free page goes back, and the log that carried the change is emptied.
  db.Exec("PRAGMA incremental_vacuum");
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return RecordStatus::kRecording;
}

}  // namespace zl
