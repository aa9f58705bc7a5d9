#include "record/record_reader.h"

#include <algorithm>
#include <map>

#include "platform/private_files.h"
#include "platform/profile_file.h"
#include "record/private_index_vfs.h"
#include "record/record_failure.h"
#include "record/record_schema.h"
#include "record/record_tiers.h"
#include "record/series_match.h"

namespace zl {
namespace {

RecordOpenResult ResultOf(RecordFileKind kind) {
  switch (kind) {
    case RecordFileKind::kEmpty:
    case RecordFileKind::kRecord:
    case RecordFileKind::kOlder:  // read as it is: a reader never upgrades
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

// One read transaction for the queries of one call: they all see the same commit of a writer
// at work, and the file's lock is taken once rather than for every query.
class ReadTransaction {
 public:
  explicit ReadTransaction(SqliteConnection& db) : db_(db), open_(db.Exec("BEGIN") == SQLITE_OK) {}
  ~ReadTransaction() {
    if (open_) db_.Exec("COMMIT");
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  SqliteConnection& db_;
  bool open_;
};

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
  Close();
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
    return IsDamagedCode(rc) ? RecordOpenResult::kDamaged : RecordOpenResult::kUnreadable;
  }
  sqlite3_busy_timeout(db_.get(), 1000);
  const RecordOpenResult result = ResultOf(ClassifyRecordFile(db_, false));
  if (result != RecordOpenResult::kOk) {
    NoteFailure();
    db_.Close();
  }
  version_ = db_.is_open() ? db_.QueryInt("PRAGMA user_version").value_or(0) : 0;
  return result;
}

std::optional<std::vector<RecordReader::SeriesRow>> RecordReader::AllSeries() {
  // A record of version 1 knows no runs, entries or targets: all its series are of one run.
  // Before version 3 every series was polled.
  SqliteStatement series(
      db_.get(),
      version_ >= 3   ? "SELECT id, host, address, hop, run, entry, target, kind FROM series "
                        "ORDER BY id"
      : version_ >= 2 ? "SELECT id, host, address, hop, run, entry, target, 0 FROM series "
                        "ORDER BY id"
                      : "SELECT id, host, address, hop, 0, x'', x'', 0 FROM series ORDER BY id");
  if (!series.ok()) return std::nullopt;
  std::vector<SeriesRow> rows;
  int rc;
  while ((rc = series.Step()) == SQLITE_ROW) {
    SeriesRow row;
    row.id = series.Int(0);
    row.run = series.Int(4);
    row.key = SeriesKey{series.Bytes(1),
                        series.Bytes(2),
                        static_cast<int>(series.Int(3)),
                        series.Bytes(5),
                        series.Bytes(6),
                        series.Int(7) == 1 ? SeriesKind::kWatch : SeriesKind::kPolled};
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return rows;
}

bool RecordReader::ReadExtent(SeriesRow& row) {
  // One min() or max() a statement: SQLite reads each off the index, where a statement with
  // both (or with an expression) reads every row of the series.
  if (!extent_.ok()) {
    sqlite3* db = db_.get();
    extent_ = ExtentStatements{
        SqliteStatement(db, "SELECT min(t) FROM sample WHERE series=?"),
        SqliteStatement(db, "SELECT max(t) FROM sample WHERE series=?"),
        SqliteStatement(db, "SELECT min(start) FROM summary WHERE series=? AND length_ms=?"),
        SqliteStatement(db, "SELECT max(start) FROM summary WHERE series=? AND length_ms=?")};
    if (!extent_.ok()) return false;
  }
  auto ask = [&](SqliteStatement& st, std::optional<int64_t> length, std::optional<int64_t>* out) {
    st.Bind(1, row.id);
    if (length) st.Bind(2, *length);
    const bool ok = st.Step() == SQLITE_ROW;
    if (ok) *out = st.OptionalInt(0);
    st.Reset();
    return ok;
  };
  std::optional<int64_t> raw_first, raw_last;
  if (!ask(extent_.first_raw, std::nullopt, &raw_first) ||
      !ask(extent_.last_raw, std::nullopt, &raw_last))
    return false;
  // Finest first: where the raw samples start (and end), then where each tier's summaries do.
  std::optional<int64_t> first = raw_first, last = raw_last;
  std::optional<int64_t> probes_from = raw_first, probes_to = raw_last;
  for (const SummaryTier& t : kSummaryTiers) {
    std::optional<int64_t> from, newest;
    if (!ask(extent_.first_summary, t.length_ms, &from) ||
        !ask(extent_.last_summary, t.length_ms, &newest))
      return false;
    if (!from || !newest) continue;
    const int64_t to = *newest + t.length_ms;
    if (!first || *from < *first) first = from;
    // The newest sample when there are samples: a summary's interval may reach past it.
    if (!raw_last && (!last || to > *last)) last = to;
    if (!probes_from || *from < IntervalStart(*probes_from, t.length_ms)) probes_from = from;
    if (!probes_to) probes_to = to;
  }
  row.first_ms = first;
  row.last_ms = last;
  row.probes_from_ms = probes_from.value_or(0);
  row.probes_to_ms = probes_to.value_or(0);
  return true;
}

std::optional<std::vector<RecordedHost>> RecordReader::Hosts() {
  if (!db_.is_open()) return std::nullopt;
  const ReadTransaction read(db_);
  // A brand-new file has no tables until its writer makes them.
  if (db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='series'").value_or(0) == 0)
    return std::vector<RecordedHost>{};
  auto all = AllSeries();
  if (!all) return std::nullopt;
  std::vector<SeriesRow> rows;
  for (SeriesRow& row : *all) {
    if (row.key.kind != SeriesKind::kPolled) continue;  // the route watch's are no list host
    if (!ReadExtent(row)) return std::nullopt;
    if (row.first_ms) rows.push_back(std::move(row));  // a series with nothing left is no host
  }
  std::vector<SeriesKey> keys;
  for (const SeriesRow& row : rows) keys.push_back(row.key);
  // Each name once, letter case ignored (as the drop-down has each entry once), as it was
  // first recorded.
  std::vector<std::string> names;
  for (std::string& name : HostListNames(keys))
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameRecordName(n, name); }))
      names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  std::vector<RecordedHost> hosts;
  for (const std::string& name : names) {
    const std::vector<size_t> found = MatchingSeries(keys, name);
    if (found.empty()) continue;
    RecordedHost host{name, {}, 1, *rows[found[0]].first_ms, *rows[found[0]].last_ms};
    std::vector<RunExtent> runs;
    for (size_t i : found) {
      host.first_ms = std::min(host.first_ms, *rows[i].first_ms);
      host.last_ms = std::max(host.last_ms, *rows[i].last_ms);
      runs.push_back(RunExtent{rows[i].run, rows[i].probes_from_ms, rows[i].probes_to_ms});
      if (std::find(host.series.begin(), host.series.end(), keys[i]) == host.series.end())
        host.series.push_back(keys[i]);
    }
    const std::vector<int> lanes = AssignLanes(runs);
    host.lanes = 1 + *std::max_element(lanes.begin(), lanes.end());
    hosts.push_back(std::move(host));
  }
  return hosts;
}

bool RecordReader::FindSeries(const std::string& host, SeriesKind kind,
                              std::vector<SeriesRow>* found, std::vector<int>* lanes) {
  auto all = AllSeries();
  if (!all) return false;
  std::erase_if(*all, [&](const SeriesRow& row) { return row.key.kind != kind; });
  std::vector<SeriesKey> keys;
  for (const SeriesRow& row : *all) keys.push_back(row.key);
  // The lanes from the whole of each series, so that a zoom or a shorter span keeps them.
  std::vector<RunExtent> runs;
  // A watch is of every hop of its route: its entry or target finds them all, a hop's name or
  // address that hop.
  std::vector<size_t> matching;
  if (kind == SeriesKind::kPolled) {
    matching = MatchingSeries(keys, host);
  } else {
    for (size_t i = 0; i < keys.size(); ++i) {
      const SeriesKey& k = keys[i];
      if (!host.empty() && (SameRecordName(k.entry, host) || SameRecordName(k.target, host) ||
                            SameRecordName(k.host, host) || SameRecordName(k.address, host)))
        matching.push_back(i);
    }
  }
  for (size_t i : matching) {
    SeriesRow& row = (*all)[i];
    if (!ReadExtent(row)) return false;
    if (!row.first_ms) continue;  // nothing of it is left
    runs.push_back(RunExtent{row.run, row.probes_from_ms, row.probes_to_ms});
    found->push_back(std::move(row));
  }
  *lanes = AssignLanes(runs);
  return true;
}

std::optional<int> RecordReader::LaneOf(const std::string& host, int64_t run) {
  if (!db_.is_open()) return std::nullopt;
  const ReadTransaction read(db_);
  if (db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='series'").value_or(0) == 0)
    return std::nullopt;
  std::vector<SeriesRow> found;
  std::vector<int> lanes;
  if (!FindSeries(host, SeriesKind::kPolled, &found, &lanes)) return std::nullopt;
  for (size_t k = 0; k < found.size(); ++k)
    if (found[k].run == run) return lanes[k];
  return std::nullopt;
}

std::optional<RangeStream> RecordReader::OpenRange(const std::string& host, int64_t from_ms,
                                                   int64_t to_ms, RangeDetail detail,
                                                   std::optional<int> lane, SeriesKind kind) {
  if (!db_.is_open()) return std::nullopt;
  RangeStream::Selection selection;
  selection.host = host;
  selection.version = version_;
  selection.kind = kind;
  {
    const ReadTransaction read(db_);
    const auto tables = db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='series'");
    if (!tables) {
      NoteFailure();
      return std::nullopt;
    }
    // A brand-new file has no tables until its writer makes them.
    selection.has_tables = *tables > 0;
    if (selection.has_tables) {
      std::vector<SeriesRow> found;
      std::vector<int> lanes;
      if (!FindSeries(host, kind, &found, &lanes)) {
        NoteFailure();
        return std::nullopt;
      }
      for (int l : lanes) selection.lanes = std::max(selection.lanes, l + 1);
      for (size_t k = 0; k < found.size(); ++k) {
        const SeriesRow& row = found[k];
        // Of every series found, in any lane: their Link Tests belong here.
        selection.addresses.push_back(row.key.address);
        if (lane && lanes[k] != *lane) continue;
        selection.ids.push_back(row.id);
        selection.series.push_back(RangeSeries{row.key, to_ms, lanes[k]});
      }
    }
  }
  RangeStream stream(db_.get(), std::move(selection), from_ms, to_ms);
  if (!stream.Plan(detail)) {
    error_code_ = stream.error_code();
    error_message_ = stream.error_message();
    return std::nullopt;
  }
  return stream;
}

std::optional<RecordRange> RecordReader::Range(const std::string& host, int64_t from_ms,
                                               int64_t to_ms, RangeDetail detail,
                                               std::optional<int> lane, SeriesKind kind) {
  if (!db_.is_open()) return std::nullopt;
  // Every query of the range in one read: they see the same commit of a writer at work.
  const ReadTransaction read(db_);
  auto stream = OpenRange(host, from_ms, to_ms, detail, lane, kind);
  if (!stream) return std::nullopt;
  RecordRange range;
  range.from_ms = from_ms;
  range.to_ms = to_ms;
  range.series = stream->series();
  range.lanes = stream->lanes();
  // Every row of one part into its vector; false when the record could not be read.
  auto collect = [&](auto start, auto next, auto& rows) {
    if (!((*stream).*start)()) return false;
    typename std::remove_reference_t<decltype(rows)>::value_type row;
    StreamStep step;
    // NOLINTNEXTLINE(bugprone-use-after-move): each Next* assigns the whole row before it is read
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

std::optional<std::vector<RouteChange>> RecordReader::RouteChanges(const std::string& target,
                                                                   int64_t from_ms, int64_t to_ms) {
  if (!db_.is_open()) return std::nullopt;
  std::vector<RouteChange> changes;
  if (version_ < 3) return changes;  // kept since version 3
  const ReadTransaction read(db_);
  if (db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='route_change'").value_or(0) == 0)
    return changes;  // a brand-new file
  SqliteStatement st(db_.get(),
                     "SELECT t, entry, target, hop, old_address, new_address FROM route_change "
                     "WHERE target=? AND t>=? AND t<? ORDER BY t, id");
  if (!st.ok()) {
    NoteFailure();
    return std::nullopt;
  }
  st.BindBlob(1, target);
  st.Bind(2, from_ms);
  st.Bind(3, to_ms);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW)
    changes.push_back(RouteChange{st.Int(0), st.Bytes(1), st.Bytes(2), static_cast<int>(st.Int(3)),
                                  st.Bytes(4), st.Bytes(5)});
  if (rc != SQLITE_DONE) {
    NoteFailure();
    return std::nullopt;
  }
  return changes;
}

std::optional<std::vector<RecordSpan>> RecordReader::Spans(int64_t from_ms, int64_t to_ms) {
  if (!db_.is_open()) return std::nullopt;
  std::vector<RecordSpan> spans;
  const ReadTransaction read(db_);
  if (db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='span'").value_or(0) == 0)
    return spans;  // a brand-new file
  // Before version 3 a span was polling's, and kept nothing of where it ran.
  SqliteStatement st(db_.get(), version_ >= 3
                                    ? "SELECT start, end, kind, entry, target, machine, "
                                      "local_address FROM span WHERE end>=? AND start<? "
                                      "ORDER BY start, id"
                                    : "SELECT start, end, 0, x'', x'', x'', x'' FROM span "
                                      "WHERE end>=? AND start<? ORDER BY start, id");
  if (!st.ok()) {
    NoteFailure();
    return std::nullopt;
  }
  st.Bind(1, from_ms);
  st.Bind(2, to_ms);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    RecordSpan span;
    span.start_ms = st.Int(0);
    span.end_ms = st.Int(1);
    span.source = SpanSource{st.Int(2) == 1 ? SeriesKind::kWatch : SeriesKind::kPolled, st.Bytes(3),
                             st.Bytes(4), st.Bytes(5), st.Bytes(6)};
    spans.push_back(std::move(span));
  }
  if (rc != SQLITE_DONE) {
    NoteFailure();
    return std::nullopt;
  }
  return spans;
}

}  // namespace zl
