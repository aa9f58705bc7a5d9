#include "record/record_reader.h"

#include <algorithm>
#include <map>

#include "platform/private_files.h"
#include "platform/profile_file.h"
#include "record/private_index_vfs.h"
#include "record/record_schema.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

RecordOpenResult ResultOf(RecordFileKind kind) {
  switch (kind) {
    case RecordFileKind::kEmpty:
    case RecordFileKind::kRecord:
      return RecordOpenResult::kOk;
    case RecordFileKind::kNewer:
      return RecordOpenResult::kNewer;
    case RecordFileKind::kForeign:
      return RecordOpenResult::kForeign;
    case RecordFileKind::kDamaged:
      return RecordOpenResult::kDamaged;
    case RecordFileKind::kUnreadable:
      return RecordOpenResult::kUnreadable;
  }
  return RecordOpenResult::kUnreadable;
}

}  // namespace

RangeDetail ChartDetailFor(int64_t span_ms) {
  return span_ms <= 6 * kHourMs ? RangeDetail::kFinest : RangeDetail::kSummaries;
}

void RecordReader::NoteFailure() {
  error_code_ = db_.is_open() ? sqlite3_extended_errcode(db_.get()) : SQLITE_NOMEM;
  error_message_ = db_.ErrorMessage();
  if (error_message_ == "not an error") error_message_ = sqlite3_errstr(error_code_);
}

RecordOpenResult RecordReader::Open(const std::string& path, RecordReadMode mode) {
  db_.Close();
  if (!FileExists(path)) return RecordOpenResult::kMissing;
  std::string query = "mode=ro";
  // Without a log beside it the file holds all that was committed, and it is read as a file
  // that nothing changes: SQLite then takes no lock and makes no log or index file, which it
  // would for a database in write-ahead mode. A log without its index (a writer's log restored
  // from a backup: a writer keeps its index while it runs, so none is at work) is read with
  // an index in memory, which SQLite would otherwise make beside the file. A log with its
  // index (a writer at work, or one that was killed) is read where it is, through that index.
  if (mode == RecordReadMode::kUntouched) {
    if (!FileExists(path + "-wal"))
      query += "&immutable=1";
    else if (!FileExists(path + "-shm"))
      query += std::string("&vfs=") + PrivateIndexVfsName();
  }
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  // In a folder that others may write, a link in the record's place is not our record.
  if (OthersMayWrite(FolderOf(path))) flags |= SQLITE_OPEN_NOFOLLOW;
  const int rc = db_.Open(SqliteFileUri(path, query), flags);
  if (rc != SQLITE_OK) {
    NoteFailure();
    db_.Close();
    return PrimaryCode(rc) == SQLITE_NOTADB || PrimaryCode(rc) == SQLITE_CORRUPT
               ? RecordOpenResult::kDamaged
               : RecordOpenResult::kUnreadable;
  }
  sqlite3_busy_timeout(db_.get(), 1000);
  const RecordOpenResult result = ResultOf(ClassifyRecordFile(db_, false));
  if (result != RecordOpenResult::kOk) {
    NoteFailure();
    db_.Close();
  }
  return result;
}

std::optional<std::vector<RecordedHost>> RecordReader::Hosts() {
  if (!db_.is_open()) return std::nullopt;
  sqlite3* db = db_.get();
  // A brand-new file has no tables until its writer makes them.
  if (db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='series'").value_or(0) == 0)
    return std::vector<RecordedHost>{};
  SqliteStatement series(db, "SELECT id, host, address, hop FROM series ORDER BY host, address, hop");
  SqliteStatement first_raw(db, "SELECT min(t) FROM sample WHERE series=?");
  SqliteStatement last_raw(db, "SELECT max(t) FROM sample WHERE series=?");
  SqliteStatement first_sum(db, "SELECT min(start) FROM summary WHERE series=?");
  SqliteStatement last_sum(db, "SELECT max(start + length_ms) FROM summary WHERE series=?");
  if (!series.ok() || !first_raw.ok() || !last_raw.ok() || !first_sum.ok() || !last_sum.ok())
    return std::nullopt;
  std::vector<RecordedHost> hosts;
  int rc;
  while ((rc = series.Step()) == SQLITE_ROW) {
    const int64_t id = series.Int(0);
    std::optional<int64_t> values[4];  // first and last raw, first and last summarized
    SqliteStatement* queries[4] = {&first_raw, &last_raw, &first_sum, &last_sum};
    for (int q = 0; q < 4; ++q) {
      queries[q]->Bind(1, id);
      if (queries[q]->Step() != SQLITE_ROW) return std::nullopt;
      values[q] = queries[q]->OptionalInt(0);
      queries[q]->Reset();
    }
    std::optional<int64_t> first = values[0];
    if (values[2] && (!first || *values[2] < *first)) first = values[2];
    // The newest sample when there are samples: a summary's interval may reach past it.
    const std::optional<int64_t> last = values[1] ? values[1] : values[3];
    if (!first) continue;  // a series with nothing left
    SeriesKey key{series.Bytes(1), series.Bytes(2), static_cast<int>(series.Int(3))};
    if (hosts.empty() || hosts.back().host != key.host)
      hosts.push_back(RecordedHost{key.host, {}, *first, *last});
    RecordedHost& host = hosts.back();
    host.first_ms = std::min(host.first_ms, *first);
    host.last_ms = std::max(host.last_ms, *last);
    host.series.push_back(std::move(key));
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return hosts;
}

std::optional<RangeStream> RecordReader::OpenRange(const std::string& host, int64_t from_ms,
                                                   int64_t to_ms, RangeDetail detail) {
  if (!db_.is_open()) return std::nullopt;
  RangeStream stream(db_.get(), host, from_ms, to_ms);
  if (!stream.Plan(detail)) {
    error_code_ = stream.error_code();
    error_message_ = stream.error_message();
    return std::nullopt;
  }
  return stream;
}

std::optional<RecordRange> RecordReader::Range(const std::string& host, int64_t from_ms,
                                               int64_t to_ms, RangeDetail detail) {
  auto stream = OpenRange(host, from_ms, to_ms, detail);
  if (!stream) return std::nullopt;
  RecordRange range;
  range.from_ms = from_ms;
  range.to_ms = to_ms;
  range.series = stream->series();
  // Every row of one part into its vector; false when the record could not be read.
  auto collect = [&](auto start, auto next, auto& rows) {
    if (!((*stream).*start)()) return false;
    typename std::remove_reference_t<decltype(rows)>::value_type row;
    StreamStep step;
    while ((step = ((*stream).*next)(&row)) == StreamStep::kRow) rows.push_back(std::move(row));
    return step == StreamStep::kDone;
  };
  if (!collect(&RangeStream::StartSamples, &RangeStream::NextSample, range.samples) ||
      !collect(&RangeStream::StartSummaries, &RangeStream::NextSummary, range.summaries) ||
      !collect(&RangeStream::StartGaps, &RangeStream::NextGap, range.gaps) ||
      !collect(&RangeStream::StartLinkTests, &RangeStream::NextLinkTest, range.link_tests)) {
    error_code_ = stream->error_code();
    error_message_ = stream->error_message();
    return std::nullopt;
  }
  return range;
}

}  // namespace zl
