#include "record/record_reader.h"

#include <algorithm>
#include <map>

#include "platform/profile_file.h"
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

RecordOpenResult RecordReader::Open(const std::string& path, RecordReadMode mode) {
  Close();
  if (!FileExists(path)) return RecordOpenResult::kMissing;
  std::string query = "mode=ro";
  // Without a log beside it the file holds all that was committed, and it is read as a file
  // that nothing changes: SQLite then takes no lock and makes no log or index file, which it
  // would for a database in write-ahead mode. With a log (a writer at work, or one that was
  // killed), the log and its index are read where they are.
  if (mode == RecordReadMode::kUntouched && !FileExists(path + "-wal")) query += "&immutable=1";
  const int rc = db_.Open(SqliteFileUri(path, query),
                          SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE);
  if (rc != SQLITE_OK) return RecordOpenResult::kUnreadable;
  sqlite3_busy_timeout(db_.get(), 1000);
  const RecordOpenResult result = ResultOf(ClassifyRecordFile(db_, false));
  if (result != RecordOpenResult::kOk) db_.Close();
  version_ = db_.is_open() ? db_.QueryInt("PRAGMA user_version").value_or(0) : 0;
  return result;
}

std::optional<std::vector<RecordReader::SeriesRow>> RecordReader::AllSeries() {
  // A record of version 1 knows no runs, entries or targets: all its series are of one run.
  SqliteStatement series(
      db_.get(), version_ >= 2
                     ? "SELECT id, host, address, hop, run, entry, target FROM series "
                       "ORDER BY id"
                     : "SELECT id, host, address, hop, 0, x'', x'' FROM series ORDER BY id");
  if (!series.ok()) return std::nullopt;
  std::vector<SeriesRow> rows;
  int rc;
  while ((rc = series.Step()) == SQLITE_ROW) {
    SeriesRow row;
    row.id = series.Int(0);
    row.run = series.Int(4);
    row.key = SeriesKey{series.Bytes(1), series.Bytes(2), static_cast<int>(series.Int(3)),
                        series.Bytes(5), series.Bytes(6)};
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
  auto ask = [&](SqliteStatement& st, std::optional<int64_t> length,
                 std::optional<int64_t>* out) {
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

bool RecordReader::FindSeries(const std::string& host, std::vector<SeriesRow>* found,
                              std::vector<int>* lanes) {
  auto all = AllSeries();
  if (!all) return false;
  std::vector<SeriesKey> keys;
  for (const SeriesRow& row : *all) keys.push_back(row.key);
  // The lanes from the whole of each series, so that a zoom or a shorter span keeps them.
  std::vector<RunExtent> runs;
  for (size_t i : MatchingSeries(keys, host)) {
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
  if (!FindSeries(host, &found, &lanes)) return std::nullopt;
  for (size_t k = 0; k < found.size(); ++k)
    if (found[k].run == run) return lanes[k];
  return std::nullopt;
}

std::optional<RecordRange> RecordReader::Range(const std::string& host, int64_t from_ms,
                                               int64_t to_ms, RangeDetail detail,
                                               std::optional<int> lane) {
  if (!db_.is_open()) return std::nullopt;
  const ReadTransaction read(db_);
  RecordRange range;
  range.from_ms = from_ms;
  range.to_ms = to_ms;
  if (db_.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name='series'").value_or(0) == 0)
    return range;
  sqlite3* db = db_.get();
  SqliteStatement raw_start(db, "SELECT min(t) FROM sample WHERE series=? AND t>=?");
  SqliteStatement raw(db,
                      "SELECT t, rtt_us, status FROM sample WHERE series=? AND t>=? AND t<? "
                      "ORDER BY t");
  SqliteStatement tier_start(
      db, "SELECT min(start) FROM summary WHERE series=? AND length_ms=? AND start>=?");
  SqliteStatement sums(db,
                       "SELECT start, count, lost, min_us, p10_us, p25_us, p50_us, p75_us, "
                       "p90_us, max_us FROM summary WHERE series=? AND length_ms=? AND start>=? "
                       "AND start<? ORDER BY start");
  SqliteStatement spans(db, "SELECT start, end FROM span WHERE end>=? AND start<? ORDER BY start");
  SqliteStatement tests(db,
                        "SELECT t, host, address, rating, report FROM link_test WHERE t>=? AND "
                        "t<? ORDER BY t, id");
  if (!raw_start.ok() || !raw.ok() || !tier_start.ok() || !sums.ok() || !spans.ok() || !tests.ok())
    return std::nullopt;

  std::vector<SeriesRow> found;
  std::vector<int> lanes;
  if (!FindSeries(host, &found, &lanes)) return std::nullopt;
  for (int l : lanes) range.lanes = std::max(range.lanes, l + 1);
  std::vector<int64_t> ids;
  std::vector<std::string> addresses;  // of the series found: their Link Tests belong here
  for (size_t k = 0; k < found.size(); ++k) {
    const SeriesRow& row = found[k];
    addresses.push_back(row.key.address);
    if (lane && lanes[k] != *lane) continue;
    ids.push_back(row.id);
    range.series.push_back(RangeSeries{row.key, to_ms, lanes[k]});
  }
  int rc;

  // A series' raw samples from `from` to the range's end; false when they could not be read.
  auto read_raw = [&](int64_t id, int series_index, int64_t from) {
    raw.Bind(1, id);
    raw.Bind(2, from);
    raw.Bind(3, to_ms);
    int step;
    while ((step = raw.Step()) == SQLITE_ROW) {
      auto rtt = raw.OptionalInt(1);
      range.samples.push_back(
          RangeSample{raw.Int(0), series_index,
                      rtt ? std::optional<uint32_t>(static_cast<uint32_t>(*rtt)) : std::nullopt,
                      static_cast<uint32_t>(raw.Int(2))});
    }
    raw.Reset();
    return step == SQLITE_DONE;
  };
  for (size_t index = 0; index < ids.size(); ++index) {
    const int64_t id = ids[index];
    const int series_index = static_cast<int>(index);
    // Where this series' finer data starts: raw samples, then each summary tier. Each coarser
    // layer fills the range only before the finer one starts.
    int64_t finer_from = to_ms;
    if (detail == RangeDetail::kFinest) {
      raw_start.Bind(1, id);
      raw_start.Bind(2, from_ms);
      if (raw_start.Step() != SQLITE_ROW) return std::nullopt;
      if (auto first = raw_start.OptionalInt(0); first && *first < to_ms) finer_from = *first;
      raw_start.Reset();
      range.series[index].raw_from_ms = finer_from;
      if (!read_raw(id, series_index, finer_from)) return std::nullopt;
      // The summaries end where the raw samples' first whole interval starts.
      if (finer_from < to_ms) finer_from = IntervalStart(finer_from, kSummaryTiers[0].length_ms);
    }
    for (size_t t = 0; t < kSummaryTiers.size(); ++t) {
      const SummaryTier& tier = kSummaryTiers[t];
      const int64_t first_start = IntervalStart(from_ms, tier.length_ms);
      tier_start.Bind(1, id);
      tier_start.Bind(2, tier.length_ms);
      tier_start.Bind(3, first_start);
      if (tier_start.Step() != SQLITE_ROW) return std::nullopt;
      const auto tier_from = tier_start.OptionalInt(0);
      tier_start.Reset();
      sums.Bind(1, id);
      sums.Bind(2, tier.length_ms);
      sums.Bind(3, first_start);
      sums.Bind(4, finer_from);
      while ((rc = sums.Step()) == SQLITE_ROW) {
        IntervalSummary s;
        s.start_ms = sums.Int(0);
        s.length_ms = tier.length_ms;
        s.count = static_cast<uint32_t>(sums.Int(1));
        s.lost = static_cast<uint32_t>(sums.Int(2));
        std::optional<uint32_t>* fields[] = {&s.min_us, &s.p10_us, &s.p25_us, &s.p50_us,
                                             &s.p75_us, &s.p90_us, &s.max_us};
        for (int f = 0; f < 7; ++f) {
          if (auto v = sums.OptionalInt(3 + f)) *fields[f] = static_cast<uint32_t>(*v);
        }
        range.summaries.push_back(RangeSummary{series_index, s});
      }
      sums.Reset();
      if (rc != SQLITE_DONE) return std::nullopt;
      // The coarser tier covers what lies before this one's first interval, from the coarser
      // interval that holds it (the upkeep cuts the finer tiers on those boundaries).
      if (tier_from && t + 1 < kSummaryTiers.size())
        finer_from =
            std::min(finer_from, IntervalStart(*tier_from, kSummaryTiers[t + 1].length_ms));
    }
    if (detail == RangeDetail::kSummaries) {
      // The interval under way has no summary yet: its probes so far come raw, so a chart of a
      // day shows the last minute too (and a record younger than a minute at all).
      int64_t summarized_to = from_ms;
      for (const RangeSummary& s : range.summaries)
        if (s.series == series_index)
          summarized_to = std::max(summarized_to, s.summary.start_ms + s.summary.length_ms);
      if (summarized_to < to_ms) {
        range.series[index].raw_from_ms = summarized_to;
        if (!read_raw(id, series_index, summarized_to)) return std::nullopt;
      }
    }
  }
  auto by_time = [](const auto& a, const auto& b) {
    return std::tie(a.time_ms, a.series) < std::tie(b.time_ms, b.series);
  };
  if (ids.size() > 1) std::stable_sort(range.samples.begin(), range.samples.end(), by_time);
  std::stable_sort(range.summaries.begin(), range.summaries.end(),
                   [](const RangeSummary& a, const RangeSummary& b) {
                     return std::tie(a.summary.start_ms, a.series, a.summary.length_ms) <
                            std::tie(b.summary.start_ms, b.series, b.summary.length_ms);
                   });

  // Gaps: the range less the spans in which polling ran.
  spans.Bind(1, from_ms);
  spans.Bind(2, to_ms);
  int64_t covered_to = from_ms;
  while ((rc = spans.Step()) == SQLITE_ROW) {
    const int64_t start = spans.Int(0);
    const int64_t end = spans.Int(1);
    if (start > covered_to) range.gaps.push_back(TimeSpan{covered_to, std::min(start, to_ms)});
    covered_to = std::max(covered_to, end);
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  if (covered_to < to_ms) range.gaps.push_back(TimeSpan{covered_to, to_ms});

  tests.Bind(1, from_ms);
  tests.Bind(2, to_ms);
  while ((rc = tests.Step()) == SQLITE_ROW) {
    LinkTestEntry entry{tests.Int(0), tests.Bytes(1), tests.Bytes(2),
                        static_cast<int>(tests.Int(3)), std::nullopt};
    if (!SameRecordName(entry.host, host) && !SameRecordName(entry.address, host) &&
        std::find(addresses.begin(), addresses.end(), entry.address) == addresses.end())
      continue;
    if (!tests.IsNull(4)) entry.report = tests.Bytes(4);
    range.link_tests.push_back(std::move(entry));
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return range;
}

}  // namespace zl
