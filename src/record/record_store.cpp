#include "record/record_store.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/private_files.h"
#include "platform/profile_file.h"
#include "record/interval_summary.h"
#include "record/process_run.h"
#include "record/record_schema.h"
#include "record/sample_sink.h"

namespace zl {
namespace {

// A sample handed over this long after its interval ended still counts in that interval's
// summary: the summary waits for it. One that comes later makes the summary again, and that
// summary waits as long again from then, for the others that come late with it (replies of a
// slow path that keep coming in for a while), so it is made once for them all, not once a batch.
constexpr int64_t kSummaryGraceMs = 2000;
constexpr int64_t kAgeOutEveryMs = kMinuteMs;
// What one raw sample takes on disk, with its index entry, roughly: sizes the cap's deletions.
constexpr int64_t kRawSampleBytes = 40;
// How much a file may shrink in one go, in pages, so that one write never waits long for it
// (and the log, which carries every page moved, stays within its share of the cap).
constexpr int64_t kShrinkPagesPerWrite = 1024;
// The most raw samples one step of the cap's cut deletes, each step a transaction of its own:
// SQLite here overwrites what it deletes (secure_delete), so a step writes about the pages it
// frees into the log, and a cut made in one go grew the log by twice a sixteenth of the cap.
// A step writes about what a batch does.
constexpr int64_t kTrimRowsPerStep = static_cast<int64_t>(kMaxBatchEvents) / 2;

bool Ok(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW; }

// The log's share of the cap, in pages: it is checkpointed (and cut back) at a sixteenth of the
// cap, up to 4 MB.
int64_t WalPages(int64_t cap_bytes, int64_t page_bytes) {
  return std::clamp<int64_t>(cap_bytes / 16 / page_bytes, 16, 1000);
}

std::string UtcStamp(int64_t now_ms) {
  const time_t seconds = static_cast<time_t>(now_ms / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Runs a statement that returns no rows (or whose rows do not matter) to its end.
int Run(SqliteStatement& st) {
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
  }
  st.Reset();
  return rc;
}

int Run(sqlite3* db, const char* sql, std::initializer_list<int64_t> values) {
  SqliteStatement st(db, sql);
  if (!st.ok()) return sqlite3_errcode(db);
  int index = 1;
  for (int64_t value : values) st.Bind(index++, value);
  return Run(st);
}

}  // namespace

RecordStore::RecordStore(std::string path, RecordStoreOptions options)
    : path_(std::move(path)),
      options_(options),
      run_(options_.run != 0 ? options_.run : ProcessRun()) {
  options_.size_cap_bytes = std::max(options_.size_cap_bytes, kMinSizeCapBytes);
  SetKeepDays(options_.keep_days);
}

RecordStore::~RecordStore() {
  if (db_.is_open()) Close(UtcNowMs());
}

void RecordStore::SetKeepDays(int days) {
  options_.keep_days = std::clamp(days, kMinKeepDays, kMaxKeepDays);
  last_age_out_ms_ = 0;  // the next write applies it
}

std::optional<std::string> RecordStore::TakeNotice() {
  auto notice = std::move(notice_);
  notice_.reset();
  return notice;
}

RecordStatus RecordStore::Open(int64_t now_ms) {
  bool moved = false;
  return OpenOnce(now_ms, &moved);
}

RecordStatus RecordStore::OpenOnce(int64_t now_ms, bool* moved) {
  CloseDb();
  series_ids_.clear();
  dirty_.clear();
  summarized_.clear();
  open_span_.reset();
  last_age_out_ms_ = 0;

  // In a folder that others may write, a link or another user's file in the place of the record,
  // its log or its index is not ours: it is neither opened nor followed (SQLite also opens the
  // log and the index without following links).
  for (const char* suffix : {"", "-wal", "-shm"})
    if (!IsTrustedDataFile(path_ + suffix)) return RecordStatus::kCannotOpen;
  int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (OthersMayWrite(FolderOf(path_))) open_flags |= SQLITE_OPEN_NOFOLLOW;
  if (FileExists(path_)) {
    int rc = db_.Open(path_, open_flags);
    if (rc != SQLITE_OK) {
      const RecordStatus status = StatusOf(rc);
      CloseDb();
      return status;
    }
    sqlite3_busy_timeout(db_.get(), options_.busy_timeout_ms);
    const RecordFileKind kind = ClassifyRecordFile(db_, true);
    const char* why = nullptr;
    const char* tag = nullptr;
    switch (kind) {
      case RecordFileKind::kDamaged:
        why = "was damaged";
        tag = "damaged";
        break;
      case RecordFileKind::kNewer:
        why = "was written by a newer version of Zephlink";
        tag = "newer";
        break;
      case RecordFileKind::kForeign:
        why = "is not a record of Zephlink";
        tag = "other";
        break;
      case RecordFileKind::kUnreadable: {
        const RecordStatus status = StatusOf(sqlite3_extended_errcode(db_.get()));
        CloseDb();
        return status;
      }
      case RecordFileKind::kEmpty:
      case RecordFileKind::kRecord:
      case RecordFileKind::kOlder:  // upgraded below, once it is in write-ahead mode
        break;
    }
    if (why != nullptr) {
      CloseDb();
      if (!MoveAside(why, tag, now_ms)) return RecordStatus::kReadOnly;
      *moved = true;
    }
  }
  if (!db_.is_open()) {
    // Made 0600 before SQLite opens it: SQLite would make it 0644 (less the umask), and gives
    // its log and index the mode of the file they belong to.
    if (const int fd = OpenDataFile(path_, O_RDWR | O_CREAT); fd >= 0) close(fd);
    const int rc = db_.Open(path_, open_flags | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) {
      const RecordStatus status = StatusOf(rc);
      CloseDb();
      return status;
    }
    sqlite3_busy_timeout(db_.get(), options_.busy_timeout_ms);
  }
  // Write-ahead mode with synchronous=NORMAL: a commit is a write to the log, synced only at the
  // checkpoints, and the file stays consistent through a crash; a killed program loses nothing
  // it committed, a power cut at most its last commits. The log's share of the cap is a
  // sixteenth of it, up to 4 MB (and it is cut back to that): it holds one transaction past its
  // checkpoint mark, and a batch of many series writes up to three times its samples' bytes
  // (their index entries go to as many places), so the mark is two batches' bytes below the
  // share. Pragmas take no bound parameters: only numbers of our own are written into them.
  const int64_t page = db_.QueryInt("PRAGMA page_size").value_or(4096);
  const int64_t wal_pages = WalPages(options_.size_cap_bytes, page);
  const int64_t batch_pages = static_cast<int64_t>(kMaxBatchEvents) * kRawSampleBytes / page;
  const std::string pragmas =
      "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=" +
      std::to_string(std::max<int64_t>(16, wal_pages - 2 * batch_pages)) +
      "; PRAGMA journal_size_limit=" + std::to_string(wal_pages * page) + ";";
  int rc = db_.Exec(pragmas.c_str());
  if (rc == SQLITE_OK) {
    // A file that may not be written stays in its old mode and says so without an error.
    const auto mode = db_.QueryText("PRAGMA journal_mode=WAL");
    if (!mode)
      rc = sqlite3_extended_errcode(db_.get());
    else if (*mode != "wal")
      rc = SQLITE_READONLY;
    if (rc == SQLITE_OK && !mode) rc = SQLITE_ERROR;
  }
  if (rc == SQLITE_OK) {
    const RecordFileKind kind = ClassifyRecordFile(db_, false);
    if (kind == RecordFileKind::kOlder) {
      rc = UpgradeRecordSchema(db_, db_.QueryInt("PRAGMA user_version").value_or(0));
    } else if (kind == RecordFileKind::kEmpty) {
      rc = db_.Exec("BEGIN IMMEDIATE");
      if (rc == SQLITE_OK) rc = db_.Exec(kRecordSchemaSql);
      if (rc == SQLITE_OK) {
        const std::string ids = "PRAGMA application_id=" + std::to_string(kRecordApplicationId) +
                                "; PRAGMA user_version=" + std::to_string(kRecordSchemaVersion);
        rc = db_.Exec(ids.c_str());
      }
      if (rc == SQLITE_OK) rc = db_.Exec("COMMIT");
      if (rc != SQLITE_OK) db_.Exec("ROLLBACK");
    } else if (kind != RecordFileKind::kRecord) {
      rc = sqlite3_extended_errcode(db_.get());
      if (rc == SQLITE_OK) rc = SQLITE_CANTOPEN;
    }
  }
  if (rc == SQLITE_OK && !Prepare()) rc = sqlite3_extended_errcode(db_.get());
  if (rc == SQLITE_OK) rc = FindUnsummarized();
  if (!Ok(rc)) {
    const RecordStatus status = StatusOf(rc);
    CloseDb();
    return status;
  }
  return RecordStatus::kRecording;
}

bool RecordStore::MoveAside(const char* why, const char* tag, int64_t now_ms) {
  std::string aside = path_ + "." + tag + "-" + UtcStamp(now_ms);
  for (int n = 2; FileExists(aside) && n < 100; ++n)
    aside = path_ + "." + tag + "-" + UtcStamp(now_ms) + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), aside.c_str()) != 0) return false;
  // Its log holds the last of its writes: it goes with it, under the name SQLite looks for.
  std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
  unlink((path_ + "-shm").c_str());
  notice_ = "The record in " + path_ + " " + why + ". It was moved to " + aside +
            ", and a new record was started.";
  return true;
}

void RecordStore::CloseDb() {
  // Statements first: a connection closed with statements left stays open (and holds the file)
  // until the last of them goes.
  for (SqliteStatement* st : {&insert_sample_, &find_series_, &insert_series_, &interval_samples_,
                              &upsert_summary_, &finer_summaries_, &insert_span_, &extend_span_,
                              &insert_link_test_})
    *st = SqliteStatement();
  db_.Close();
}

bool RecordStore::Prepare() {
  sqlite3* db = db_.get();
  insert_sample_ = SqliteStatement(db, "INSERT INTO sample(series, t, rtt_us, status) VALUES(?,?,?,?)");
  find_series_ = SqliteStatement(db,
                                 "SELECT id FROM series WHERE host=? AND address=? AND hop=? AND "
                                 "run=? AND entry=? AND target=?");
  insert_series_ = SqliteStatement(
      db, "INSERT INTO series(host, address, hop, run, entry, target) VALUES(?,?,?,?,?,?)");
  interval_samples_ =
      SqliteStatement(db, "SELECT rtt_us FROM sample WHERE series=? AND t>=? AND t<?");
  upsert_summary_ = SqliteStatement(
      db, "INSERT OR REPLACE INTO summary VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
  finer_summaries_ = SqliteStatement(
      db,
      "SELECT count, lost, min_us, p10_us, p25_us, p50_us, p75_us, p90_us, max_us FROM summary "
      "WHERE series=? AND length_ms=? AND start>=? AND start<? ORDER BY start");
  insert_span_ = SqliteStatement(db, "INSERT INTO span(start, end) VALUES(?,?)");
  extend_span_ = SqliteStatement(db, "UPDATE span SET end=max(end, ?) WHERE id=?");
  insert_link_test_ = SqliteStatement(
      db, "INSERT INTO link_test(t, host, address, rating, report) VALUES(?,?,?,?,?)");
  return insert_sample_.ok() && find_series_.ok() && insert_series_.ok() &&
         interval_samples_.ok() && upsert_summary_.ok() && finer_summaries_.ok() &&
         insert_span_.ok() &&
         extend_span_.ok() && insert_link_test_.ok();
}

RecordStatus RecordStore::StatusOf(int code) {
  const int errno_value = db_.is_open() ? sqlite3_system_errno(db_.get()) : 0;
  switch (PrimaryCode(code)) {
    case SQLITE_FULL:
      return RecordStatus::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return RecordStatus::kReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return RecordStatus::kLocked;
    case SQLITE_CANTOPEN: {
      if (errno_value == EACCES || errno_value == EPERM || errno_value == EROFS)
        return RecordStatus::kReadOnly;
      // Asked with this thread's own rights (a plain access() would ask with root's, say).
      const std::string folder = Folder(path_);
      if (faccessat(AT_FDCWD, folder.c_str(), F_OK, AT_EACCESS) != 0)
        return RecordStatus::kCannotOpen;
      if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 ||
          (FileExists(path_) && faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0))
        return RecordStatus::kReadOnly;
      return RecordStatus::kCannotOpen;
    }
    case SQLITE_IOERR:
      if (errno_value == ENOSPC || errno_value == EDQUOT || errno_value == EFBIG)
        return RecordStatus::kDiskFull;
      if (errno_value == EROFS || errno_value == EACCES || errno_value == EPERM)
        return RecordStatus::kReadOnly;
      // SQLite keeps the errno of a failed write only now and then: a write that failed where
      // the disk, or the process's file-size limit, leaves no room for a batch was for want of
      // room.
      if (PrimaryCode(code) == SQLITE_IOERR && !HasRoomForABatch()) return RecordStatus::kDiskFull;
      return RecordStatus::kFailed;
    default:
      return RecordStatus::kFailed;
  }
}

bool RecordStore::HasRoomForABatch() const {
  const int64_t batch = static_cast<int64_t>(kMaxBatchEvents) * kRawSampleBytes * 4;
  struct statvfs disk{};
  if (statvfs(Folder(path_).c_str(), &disk) == 0 &&
      static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) < batch)
    return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    for (const char* suffix : {"", "-wal"}) {
      struct stat st{};
      if (stat((path_ + suffix).c_str(), &st) == 0 &&
          static_cast<int64_t>(st.st_size) + batch > static_cast<int64_t>(limit.rlim_cur))
        return false;
    }
  }
  return true;
}

std::optional<int64_t> RecordStore::SeriesId(const RecordSample& sample) {
  // Only this process's own series: another program recording into the same file at the same
  // time makes series of its own, so that no series holds the probes of two.
  SeriesIdKey key{sample.host, sample.address, sample.hop, sample.entry, sample.target};
  if (auto it = series_ids_.find(key); it != series_ids_.end()) return it->second;
  auto bind = [&](SqliteStatement& st) {
    st.BindBlob(1, sample.host);
    st.BindBlob(2, sample.address);
    st.Bind(3, int64_t{sample.hop});
    st.Bind(4, run_);
    st.BindBlob(5, sample.entry);
    st.BindBlob(6, sample.target);
  };
  bind(find_series_);
  std::optional<int64_t> id;
  if (find_series_.Step() == SQLITE_ROW) id = find_series_.Int(0);
  find_series_.Reset();
  if (!id) {
    bind(insert_series_);
    if (Run(insert_series_) != SQLITE_DONE) return std::nullopt;
    id = sqlite3_last_insert_rowid(db_.get());
  }
  series_ids_.emplace(std::move(key), *id);
  return id;
}

int RecordStore::WriteEvents(const std::vector<RecordEvent>& events, int64_t now_ms,
                             std::set<IntervalKey>* touched) {
  int rc = SQLITE_OK;
  // Polling that runs on after a pause of the record: its time unrecorded is a gap, so a new
  // span starts where the record takes up again.
  if (polling_ && !open_span_) {
    int64_t start = now_ms;
    if (!events.empty()) {
      if (auto* s = std::get_if<RecordSample>(&events.front())) start = s->time_ms;
    }
    insert_span_.Bind(1, start);
    insert_span_.Bind(2, start);
    if ((rc = Run(insert_span_)) != SQLITE_DONE) return rc;
    open_span_ = sqlite3_last_insert_rowid(db_.get());
  }
  const int64_t oldest_kept = now_ms - kRawKeepMs;
  for (const RecordEvent& event : events) {
    if (auto* s = std::get_if<RecordSample>(&event)) {
      if (s->time_ms < oldest_kept) continue;  // older than anything raw the record keeps
      const auto series = SeriesId(*s);
      if (!series) return sqlite3_extended_errcode(db_.get());
      insert_sample_.Bind(1, *series);
      insert_sample_.Bind(2, s->time_ms);
      if (s->rtt_us)
        insert_sample_.Bind(3, int64_t{*s->rtt_us});
      else
        insert_sample_.BindNull(3);
      insert_sample_.Bind(4, int64_t{s->status});
      if ((rc = Run(insert_sample_)) != SQLITE_DONE) return rc;
      for (const SummaryTier& tier : kSummaryTiers)
        touched->emplace(*series, tier.length_ms, IntervalStart(s->time_ms, tier.length_ms));
    } else if (auto* mark = std::get_if<PollingMark>(&event)) {
      if (mark->started && !open_span_) {
        insert_span_.Bind(1, mark->time_ms);
        insert_span_.Bind(2, mark->time_ms);
        if ((rc = Run(insert_span_)) != SQLITE_DONE) return rc;
        open_span_ = sqlite3_last_insert_rowid(db_.get());
      } else if (!mark->started && open_span_) {
        extend_span_.Bind(1, mark->time_ms);
        extend_span_.Bind(2, *open_span_);
        if ((rc = Run(extend_span_)) != SQLITE_DONE) return rc;
        open_span_.reset();
      }
      polling_ = mark->started;
    } else if (auto* test = std::get_if<LinkTestEntry>(&event)) {
      insert_link_test_.Bind(1, test->time_ms);
      insert_link_test_.BindBlob(2, test->host);
      insert_link_test_.BindBlob(3, test->address);
      insert_link_test_.Bind(4, int64_t{test->rating});
      if (test->report)
        insert_link_test_.BindBlob(5, *test->report);
      else
        insert_link_test_.BindNull(5);
      if ((rc = Run(insert_link_test_)) != SQLITE_DONE) return rc;
    }
  }
  // Polling that runs has run until now: the span's end moves on with every commit, so after a
  // crash the gap starts where the record last wrote.
  if (open_span_) {
    extend_span_.Bind(1, now_ms);
    extend_span_.Bind(2, *open_span_);
    if ((rc = Run(extend_span_)) != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

int RecordStore::Summarize(const IntervalKey& key) {
  const auto& [series, length, start] = key;
  interval_samples_.Bind(1, series);
  interval_samples_.Bind(2, start);
  interval_samples_.Bind(3, start + length);
  IntervalAccumulator acc;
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
      minute.count = static_cast<uint32_t>(finer_summaries_.Int(0));
      minute.lost = static_cast<uint32_t>(finer_summaries_.Int(1));
      std::optional<uint32_t>* fields[] = {&minute.min_us, &minute.p10_us, &minute.p25_us,
                                           &minute.p50_us, &minute.p75_us, &minute.p90_us,
                                           &minute.max_us};
      for (int f = 0; f < 7; ++f) {
        if (auto v = finer_summaries_.OptionalInt(2 + f)) *fields[f] = static_cast<uint32_t>(*v);
      }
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
  up.Bind(4, int64_t{s.count});
  up.Bind(5, int64_t{s.lost});
  int index = 6;
  for (const auto& value : {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us, s.max_us})
    up.Bind(index++, value ? std::optional<int64_t>(*value) : std::nullopt);
  return Run(up);
}

std::optional<int64_t> RecordStore::NextSummaryDueMs() const {
  std::optional<int64_t> due;
  for (const auto& [key, at] : dirty_) {
    if (!due || at < *due) due = at;
  }
  return due;
}

void RecordStore::MarkDirty(const std::set<IntervalKey>& touched, int64_t now_ms) {
  for (const IntervalKey& key : touched) {
    const auto& [series, length, start] = key;
    int64_t due = start + length + kSummaryGraceMs;
    if (summarized_.contains(key)) due = std::max(due, now_ms + kSummaryGraceMs);
    dirty_.emplace(key, due);  // one that waits already keeps its time
  }
}

int RecordStore::SummarizeEnded(int64_t now_ms, bool all, std::set<IntervalKey>* done) {
  for (const auto& [key, due] : dirty_) {
    if (!all && due > now_ms) continue;
    const int rc = Summarize(key);
    if (!Ok(rc)) return rc;
    done->insert(key);
  }
  return SQLITE_OK;
}

int RecordStore::AgeOut(int64_t now_ms) {
  sqlite3* db = db_.get();
  const int64_t keep_ms = options_.keep_days * kDayMs;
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
                      "DELETE FROM sample WHERE id IN (SELECT id FROM sample WHERE series=? AND "
                      "t<? ORDER BY id LIMIT ?)");
  SqliteStatement sums(db,
                       "DELETE FROM summary WHERE (series, length_ms, start) IN (SELECT series, "
                       "length_ms, start FROM summary WHERE series=? AND length_ms=? AND start<? "
                       "LIMIT ?)");
  if (!raw.ok() || !sums.ok()) return sqlite3_extended_errcode(db);
  // values: the statement's parameters, the last of them its LIMIT.
  auto in_steps = [&](SqliteStatement& st, std::initializer_list<int64_t> values) {
    for (;;) {
      int rc = db_.Exec("BEGIN IMMEDIATE");
      if (rc != SQLITE_OK) return rc;
      int index = 1;
      for (int64_t value : values) st.Bind(index++, value);
      rc = Run(st);
      const int changes = sqlite3_changes(db);
      if (rc == SQLITE_DONE) rc = db_.Exec("COMMIT");
      if (rc != SQLITE_OK) {
        db_.Exec("ROLLBACK");
        return rc;
      }
      if (changes < *std::prev(values.end())) return SQLITE_OK;
    }
  };
  for (int64_t id : ids) {
    // The series' samples lie among all the others' (rows in the order they came): a step of
    // one series touches the pages of as many rows of all of them.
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
  int rc = Run(db, "DELETE FROM span WHERE end<?", {now_ms - keep_ms});
  if (rc == SQLITE_DONE) rc = Run(db, "DELETE FROM link_test WHERE t<?", {now_ms - keep_ms});
  if (rc == SQLITE_DONE)
    rc = Run(db,
             "DELETE FROM series WHERE NOT EXISTS(SELECT 1 FROM sample WHERE series=series.id) "
             "AND NOT EXISTS(SELECT 1 FROM summary WHERE summary.series=series.id)",
             {});
  series_ids_.clear();  // a series may have gone
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int64_t RecordStore::UsedBytes() {
  const int64_t pages = db_.QueryInt("PRAGMA page_count").value_or(0);
  const int64_t free_pages = db_.QueryInt("PRAGMA freelist_count").value_or(0);
  const int64_t page = db_.QueryInt("PRAGMA page_size").value_or(4096);
  return (pages - free_pages) * page;
}

int64_t RecordStore::FileBytes() {
  if (!db_.is_open()) return 0;
  return db_.QueryInt("PRAGMA page_count").value_or(0) *
         db_.QueryInt("PRAGMA page_size").value_or(4096);
}

int RecordStore::TrimToCap() {
  // The file, its write-ahead log and one batch's growth stay under the cap: the data is kept
  // below seven eighths of it, less the log's share and room for two batches (the log holds one
  // transaction past its checkpoint mark, which writes about twice a batch's bytes), and is
  // cut back by a sixteenth each time. The cut goes in steps, each a transaction that writes
  // about a batch's worth, so the log never holds more than its share and one transaction.
  const int64_t cap = options_.size_cap_bytes;
  const int64_t page = db_.QueryInt("PRAGMA page_size").value_or(4096);
  const int64_t wal_bytes = WalPages(cap, page) * page;
  const int64_t batch_bytes = static_cast<int64_t>(kMaxBatchEvents) * kRawSampleBytes;
  const int64_t high = cap / 8 * 7 - wal_bytes - 2 * batch_bytes;
  const int64_t low = high - cap / 16;
  int64_t used = UsedBytes();
  if (used <= high) return SQLITE_OK;
  sqlite3* db = db_.get();
  SqliteStatement raw(db, "DELETE FROM sample WHERE id IN (SELECT id FROM sample ORDER BY id LIMIT ?)");
  SqliteStatement sums(db,
                       "DELETE FROM summary WHERE (series, length_ms, start) IN (SELECT series, "
                       "length_ms, start FROM summary WHERE length_ms=? ORDER BY start LIMIT ?)");
  if (!raw.ok() || !sums.ok()) return sqlite3_extended_errcode(db);
  size_t tier = 0;  // raw first, then the summaries from the finest
  while (used > low) {
    const int64_t rows = std::clamp<int64_t>((used - low) / kRawSampleBytes, 256, kTrimRowsPerStep);
    int rc = db_.Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    if (tier == 0) {
      raw.Bind(1, rows);
      rc = Run(raw);
    } else {
      sums.Bind(1, kSummaryTiers[tier - 1].length_ms);
      // A summary row is about four raw samples' bytes.
      sums.Bind(2, std::max<int64_t>(16, rows / 4));
      rc = Run(sums);
    }
    const int changes = sqlite3_changes(db);
    if (rc == SQLITE_DONE) rc = db_.Exec("COMMIT");
    if (rc != SQLITE_OK) {
      db_.Exec("ROLLBACK");
      return rc;
    }
    if (changes == 0 && ++tier > kSummaryTiers.size()) break;
    used = UsedBytes();
  }
  // Each step's commit checkpoints the log once it holds its share, and the next step starts it
  // over, unless a reader still reads its older frames; this waits (up to the busy time-out)
  // for such a reader, so that the writes after the cut start the log over too.
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  return SQLITE_OK;
}

int RecordStore::ShrinkFile(int64_t max_pages) {
  // Free pages up to an eighth of the cap are kept for the next writes (the cap's cut frees a
  // sixteenth at a time, which the next batches fill again); beyond that (after a clear, or a
  // shorter retention) the file gives them back, a bounded number per write.
  const int64_t page = db_.QueryInt("PRAGMA page_size").value_or(4096);
  const int64_t free_pages = db_.QueryInt("PRAGMA freelist_count").value_or(0);
  const int64_t keep = options_.size_cap_bytes / 8 / page;
  if (free_pages <= keep) return SQLITE_OK;
  const int64_t pages =
      std::min({free_pages - keep, max_pages, WalPages(options_.size_cap_bytes, page)});
  const std::string sql = "PRAGMA incremental_vacuum(" + std::to_string(pages) + ")";
  return db_.Exec(sql.c_str());
}

int RecordStore::FindUnsummarized() {
  // A process that ended without closing the record left its last intervals without their
  // summaries: each series' samples after its last summary of a tier are summarized again.
  sqlite3* db = db_.get();
  SqliteStatement ids(db, "SELECT id FROM series");
  SqliteStatement last(db, "SELECT max(start) FROM summary WHERE series=? AND length_ms=?");
  SqliteStatement after(db, "SELECT t FROM sample WHERE series=? AND t>=? ORDER BY t");
  if (!ids.ok() || !last.ok() || !after.ok()) return sqlite3_extended_errcode(db);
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

RecordStatus RecordStore::Write(const std::vector<RecordEvent>& events, int64_t now_ms,
                                bool more_follows) {
  if (!db_.is_open()) return RecordStatus::kCannotOpen;
  for (int attempt = 0;; ++attempt) {
    const auto dirty_before = dirty_;
    const auto span_before = open_span_;
    const bool polling_before = polling_;
    const bool age_out = now_ms - last_age_out_ms_ >= kAgeOutEveryMs;
    int rc = db_.Exec("BEGIN IMMEDIATE");
    std::set<IntervalKey> touched;
    if (rc == SQLITE_OK) rc = WriteEvents(events, now_ms, &touched);
    std::set<IntervalKey> done;
    if (Ok(rc)) {
      MarkDirty(touched, now_ms);
      // A summary reads all of its interval's samples: made once the last batch is in, not
      // again for every batch that adds to it.
      if (!more_follows) rc = SummarizeEnded(now_ms, false, &done);
    }
    if (Ok(rc)) rc = db_.Exec("COMMIT");
    if (Ok(rc)) {
      for (const IntervalKey& key : done) {
        dirty_.erase(key);
        summarized_.insert(key);
      }
      std::erase_if(summarized_, [&](const IntervalKey& key) {
        return std::get<1>(key) + std::get<2>(key) < now_ms - kHourMs;
      });
      // The batch is in. The upkeep goes in steps of its own; one that fails (a full disk)
      // leaves the file a little past the retention or the cap's mark, and a later write cuts
      // again.
      if (age_out && AgeOut(now_ms) == SQLITE_OK) last_age_out_ms_ = now_ms;
      TrimToCap();
      ShrinkFile(kShrinkPagesPerWrite);  // a failure here costs only disk space
      return RecordStatus::kRecording;
    }
    const int code = PrimaryCode(rc) == SQLITE_DONE ? sqlite3_extended_errcode(db_.get()) : rc;
    // Before the rollback, which does input and output of its own: the failure's errno.
    const RecordStatus status = StatusOf(code);
    db_.Exec("ROLLBACK");
    dirty_ = dirty_before;
    open_span_ = span_before;
    polling_ = polling_before;
    series_ids_.clear();  // series made in the transaction are gone with it
    const int primary = PrimaryCode(code);
    if ((primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) && attempt == 0) {
      // Damaged while in use: moved aside like a damaged file found at the start, and the
      // batch goes into the new record.
      CloseDb();
      if (!MoveAside("was damaged", "damaged", now_ms)) return RecordStatus::kReadOnly;
      bool moved = false;
      const RecordStatus status = OpenOnce(now_ms, &moved);
      if (status != RecordStatus::kRecording) return status;
      polling_ = polling_before;
      continue;
    }
    // A connection that failed for anything but another program's lock is opened afresh on
    // the next attempt: the file may have changed under it (permissions, a full disk freed).
    if (status != RecordStatus::kLocked) {
      open_span_.reset();
      CloseDb();
    } else {
      open_span_.reset();
    }
    return status;
  }
}

void RecordStore::Close(int64_t now_ms) {
  if (!db_.is_open()) return;
  if (db_.Exec("BEGIN IMMEDIATE") == SQLITE_OK) {
    std::set<IntervalKey> done;
    int rc = SummarizeEnded(now_ms, true, &done);
    if (Ok(rc) && open_span_) rc = Run(db_.get(), "UPDATE span SET end=max(end, ?) WHERE id=?",
                                       {now_ms, *open_span_});
    if (!Ok(rc) || db_.Exec("COMMIT") != SQLITE_OK) db_.Exec("ROLLBACK");
  }
  CloseDb();
  series_ids_.clear();
  dirty_.clear();
  summarized_.clear();
  open_span_.reset();
}

RecordStatus RecordStore::Clear(int64_t now_ms) {
  if (!db_.is_open()) {
    const RecordStatus status = Open(now_ms);
    if (status != RecordStatus::kRecording) return status;
  }
  int rc = db_.Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK)
    rc = db_.Exec(
        "DELETE FROM sample; DELETE FROM summary; DELETE FROM span; DELETE FROM link_test; "
        "DELETE FROM series;");
  const auto span_before = open_span_;
  open_span_.reset();
  if (rc == SQLITE_OK && polling_) {
    rc = Run(db_.get(), "INSERT INTO span(start, end) VALUES(?,?)", {now_ms, now_ms});
    if (rc == SQLITE_DONE) {
      open_span_ = sqlite3_last_insert_rowid(db_.get());
      rc = SQLITE_OK;
    }
  }
  if (rc == SQLITE_OK) rc = db_.Exec("COMMIT");
  if (rc != SQLITE_OK) {
    db_.Exec("ROLLBACK");
    open_span_ = span_before;
    return StatusOf(rc);
  }
  series_ids_.clear();
  dirty_.clear();
  summarized_.clear();
  // Every free page goes back, and the log that carried the change is emptied.
  db_.Exec("PRAGMA incremental_vacuum");
  db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return RecordStatus::kRecording;
}

}  // namespace zl
