#include "record/range_stream.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "record/record_tiers.h"
#include "record/series_match.h"
#include "record/summary_row.h"

namespace zl {

// Raw samples (length_ms 0) or one summary tier of one series, over [from_ms, to_ms).
struct RangeStream::Window {
  int64_t id = 0;
  int series = 0;
  int64_t length_ms = 0;
  int64_t from_ms = 0, to_ms = 0;
};

// One statement per window, each already in time order; the heap's top is the earliest row.
struct RangeStream::Merge {
  struct Source {
    SqliteStatement statement;
    const Window* window = nullptr;
    int64_t time_ms = 0;  // of the row the statement stands on
  };
  std::vector<Source> sources;
  std::vector<size_t> heap;  // indices into sources that stand on a row
  bool primed = false;

  // Earliest first: time, then series, then the summary's length.
  bool Later(size_t a, size_t b) const {
    const Source& x = sources[a];
    const Source& y = sources[b];
    return std::tie(x.time_ms, x.window->series, x.window->length_ms) >
           std::tie(y.time_ms, y.window->series, y.window->length_ms);
  }
  auto Order() {
    return [this](size_t a, size_t b) { return Later(a, b); };
  }
  // Steps source index on; pushes it back on the heap when it has a row. The step's code.
  int Advance(size_t index) {
    Source& source = sources[index];
    const int rc = source.statement.Step();
    if (rc == SQLITE_ROW) {
      source.time_ms = source.statement.Int(0);
      heap.push_back(index);
      std::push_heap(heap.begin(), heap.end(), Order());
    }
    return rc;
  }
};

RangeStream::RangeStream(sqlite3* db, Selection selection, int64_t from_ms, int64_t to_ms)
    : db_(db),
      selection_(std::move(selection)),
      from_ms_(from_ms),
      to_ms_(to_ms),
      has_tables_(selection_.has_tables),
      ids_(selection_.ids),
      series_(selection_.series) {}
RangeStream::RangeStream(RangeStream&&) noexcept = default;
RangeStream& RangeStream::operator=(RangeStream&&) noexcept = default;
RangeStream::~RangeStream() = default;

bool RangeStream::Failed(int code) {
  error_code_ = code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE
                    ? sqlite3_extended_errcode(db_)
                    : code;
  // A statement's failure is kept on the connection only until the statement is reset: the
  // message is taken now, and SQLite's text for the code stands in when it is gone already.
  error_message_ = sqlite3_errmsg(db_);
  if (sqlite3_errcode(db_) == SQLITE_OK || error_message_ == "not an error")
    error_message_ = sqlite3_errstr(error_code_);
  return false;
}

bool RangeStream::Plan(RangeDetail detail) {
  if (!has_tables_) return true;

  // The series' first raw sample of all: the upkeep ages raw samples out oldest first, so from
  // there on the raw tier holds everything, even where the range starts between two probes.
  SqliteStatement raw_start(db_, "SELECT min(t) FROM sample WHERE series=?");
  SqliteStatement tier_start(
      db_, "SELECT min(start) FROM summary WHERE series=? AND length_ms=? AND start>=?");
  SqliteStatement tier_end(db_,
                           "SELECT max(start + length_ms) FROM summary WHERE series=? AND "
                           "length_ms=? AND start>=? AND start<?");
  if (!raw_start.ok() || !tier_start.ok() || !tier_end.ok()) return Failed(sqlite3_errcode(db_));

  // A query of one optional number.
  auto optional_int = [&](SqliteStatement& query, std::optional<int64_t>* value) {
    const int step = query.Step();
    if (step != SQLITE_ROW) return Failed(step);
    *value = query.OptionalInt(0);
    query.Reset();
    return true;
  };
  for (size_t index = 0; index < ids_.size(); ++index) {
    const int64_t id = ids_[index];
    const int series_index = static_cast<int>(index);
    // Where this series' finer data starts: raw samples, then each summary tier. Each coarser
    // layer fills the range only before the finer one starts.
    int64_t finer_from = to_ms_;
    if (detail == RangeDetail::kFinest) {
      raw_start.Bind(1, id);
      std::optional<int64_t> first;
      if (!optional_int(raw_start, &first)) return false;
      if (first && *first < to_ms_) finer_from = std::max(*first, from_ms_);
      series_[index].raw_from_ms = finer_from;
      windows_.push_back(Window{id, series_index, 0, finer_from, to_ms_});
      // The summaries end where the raw samples' first whole interval starts.
      if (finer_from < to_ms_) finer_from = IntervalStart(finer_from, kSummaryTiers[0].length_ms);
    }
    int64_t summarized_to = from_ms_;
    for (size_t t = 0; t < kSummaryTiers.size(); ++t) {
      const SummaryTier& tier = kSummaryTiers[t];
      const int64_t first_start = IntervalStart(from_ms_, tier.length_ms);
      tier_start.Bind(1, id);
      tier_start.Bind(2, tier.length_ms);
      tier_start.Bind(3, first_start);
      std::optional<int64_t> tier_from;
      if (!optional_int(tier_start, &tier_from)) return false;
      windows_.push_back(Window{id, series_index, tier.length_ms, first_start, finer_from});
      if (detail == RangeDetail::kSummaries) {
        tier_end.Bind(1, id);
        tier_end.Bind(2, tier.length_ms);
        tier_end.Bind(3, first_start);
        tier_end.Bind(4, finer_from);
        std::optional<int64_t> end;
        if (!optional_int(tier_end, &end)) return false;
        if (end) summarized_to = std::max(summarized_to, *end);
      }
      // The coarser tier covers what lies before this one's first interval, from the coarser
      // interval that holds it (the upkeep cuts the finer tiers on those boundaries).
      if (tier_from && t + 1 < kSummaryTiers.size())
        finer_from =
            std::min(finer_from, IntervalStart(*tier_from, kSummaryTiers[t + 1].length_ms));
    }
    // The interval under way has no summary yet: its probes so far come raw, so a chart of a
    // day shows the last minute too (and a record younger than a minute at all).
    if (detail == RangeDetail::kSummaries && summarized_to < to_ms_) {
      series_[index].raw_from_ms = summarized_to;
      windows_.push_back(Window{id, series_index, 0, summarized_to, to_ms_});
    }
  }
  return true;
}

bool RangeStream::StartMerge(bool samples) {
  auto merge = std::make_unique<Merge>();
  for (const Window& window : windows_) {
    if ((window.length_ms == 0) != samples || window.from_ms >= window.to_ms) continue;
    Merge::Source source;
    source.window = &window;
    source.statement =
        samples
            ? SqliteStatement(db_,
                              "SELECT t, rtt_us, status FROM sample WHERE series=? AND t>=? "
                              "AND t<? ORDER BY t")
            : SqliteStatement(db_, std::string("SELECT start, ") +
                                       (selection_.version >= 3 ? kSummaryFigureColumns
                                                                : kSummaryFigureColumnsBeforeV3) +
                                       " FROM summary WHERE series=? AND length_ms=? AND "
                                       "start>=? AND start<? ORDER BY start");
    if (!source.statement.ok()) return Failed(sqlite3_errcode(db_));
    int parameter = 1;
    source.statement.Bind(parameter++, window.id);
    if (!samples) source.statement.Bind(parameter++, window.length_ms);
    source.statement.Bind(parameter++, window.from_ms);
    source.statement.Bind(parameter++, window.to_ms);
    merge->sources.push_back(std::move(source));
  }
  (samples ? samples_ : summaries_) = std::move(merge);
  return true;
}

bool RangeStream::StartSamples() {
  samples_.reset();
  return StartMerge(true);
}

bool RangeStream::StartSummaries() {
  summaries_.reset();
  return StartMerge(false);
}

StreamStep RangeStream::TakeEarliest(Merge& merge, size_t* index) {
  if (!merge.primed) {
    merge.primed = true;
    for (size_t i = 0; i < merge.sources.size(); ++i)
      if (const int rc = merge.Advance(i); rc != SQLITE_ROW && rc != SQLITE_DONE) {
        Failed(rc);
        return StreamStep::kFailed;
      }
  }
  if (merge.heap.empty()) return StreamStep::kDone;
  std::pop_heap(merge.heap.begin(), merge.heap.end(), merge.Order());
  *index = merge.heap.back();
  merge.heap.pop_back();
  return StreamStep::kRow;
}

StreamStep RangeStream::StepPast(Merge& merge, size_t index) {
  if (const int rc = merge.Advance(index); rc != SQLITE_ROW && rc != SQLITE_DONE) {
    Failed(rc);
    return StreamStep::kFailed;
  }
  return StreamStep::kRow;
}

StreamStep RangeStream::NextSample(RangeSample* sample) {
  if (!samples_) return StreamStep::kDone;
  Merge& merge = *samples_;
  size_t index = 0;
  if (const StreamStep step = TakeEarliest(merge, &index); step != StreamStep::kRow) return step;
  const SqliteStatement& row = merge.sources[index].statement;
  const auto rtt = row.OptionalInt(1);
  *sample = RangeSample{row.Int(0), merge.sources[index].window->series,
                        rtt ? std::optional<uint32_t>(static_cast<uint32_t>(*rtt)) : std::nullopt,
                        static_cast<uint32_t>(row.Int(2))};
  return StepPast(merge, index);
}

StreamStep RangeStream::NextSummary(RangeSummary* summary) {
  if (!summaries_) return StreamStep::kDone;
  Merge& merge = *summaries_;
  size_t index = 0;
  if (const StreamStep step = TakeEarliest(merge, &index); step != StreamStep::kRow) return step;
  const SqliteStatement& row = merge.sources[index].statement;
  IntervalSummary s;
  s.start_ms = row.Int(0);
  s.length_ms = merge.sources[index].window->length_ms;
  ReadSummaryFigures(row, 1, &s);
  *summary = RangeSummary{merge.sources[index].window->series, s};
  return StepPast(merge, index);
}

bool RangeStream::StartGaps() {
  covered_to_ = from_ms_;
  gaps_done_ = false;
  spans_ = SqliteStatement();
  if (!has_tables_) return true;
  // Before version 3 every span was polling's.
  spans_ = SqliteStatement(db_, selection_.version >= 3
                                    ? "SELECT start, end FROM span WHERE end>=?1 AND start<?2 "
                                      "AND kind=?3 ORDER BY start"
                                    : "SELECT start, end FROM span WHERE end>=?1 AND start<?2 "
                                      "ORDER BY start");
  if (!spans_.ok()) return Failed(sqlite3_errcode(db_));
  spans_.Bind(1, from_ms_);
  spans_.Bind(2, to_ms_);
  if (selection_.version >= 3) spans_.Bind(3, int64_t{static_cast<int>(selection_.kind)});
  return true;
}

// The range less the spans in which polling ran.
StreamStep RangeStream::NextGap(TimeSpan* gap) {
  while (!gaps_done_) {
    const int rc = spans_.ok() ? spans_.Step() : SQLITE_DONE;
    if (rc == SQLITE_ROW) {
      const int64_t start = spans_.Int(0);
      const int64_t end = spans_.Int(1);
      const int64_t gap_from = covered_to_;
      covered_to_ = std::max(covered_to_, end);
      if (start > gap_from) {
        *gap = TimeSpan{gap_from, std::min(start, to_ms_)};
        return StreamStep::kRow;
      }
      continue;
    }
    if (rc != SQLITE_DONE) {
      Failed(rc);
      return StreamStep::kFailed;
    }
    gaps_done_ = true;
    if (covered_to_ < to_ms_) {
      *gap = TimeSpan{covered_to_, to_ms_};
      return StreamStep::kRow;
    }
  }
  return StreamStep::kDone;
}

bool RangeStream::StartLinkTests() {
  tests_ = SqliteStatement();
  if (!has_tables_) return true;
  // The host's Link Tests are told by name (any of its names, letter case ignored) or by the
  // address of a series the host finds, so they are picked here rather than in SQL.
  tests_ = SqliteStatement(db_,
                           "SELECT t, host, address, rating, report FROM link_test WHERE t>=? AND "
                           "t<? ORDER BY t, id");
  if (!tests_.ok()) return Failed(sqlite3_errcode(db_));
  tests_.Bind(1, from_ms_);
  tests_.Bind(2, to_ms_);
  return true;
}

StreamStep RangeStream::NextLinkTest(LinkTestEntry* test) {
  if (!tests_.ok()) return StreamStep::kDone;
  for (;;) {
    const int rc = tests_.Step();
    if (rc == SQLITE_DONE) return StreamStep::kDone;
    if (rc != SQLITE_ROW) {
      Failed(rc);
      return StreamStep::kFailed;
    }
    LinkTestEntry entry{tests_.Int(0), tests_.Bytes(1), tests_.Bytes(2),
                        static_cast<int>(tests_.Int(3)), std::nullopt};
    const auto& addresses = selection_.addresses;
    if (!SameRecordName(entry.host, selection_.host) &&
        !SameRecordName(entry.address, selection_.host) &&
        std::find(addresses.begin(), addresses.end(), entry.address) == addresses.end())
      continue;
    if (!tests_.IsNull(4)) entry.report = tests_.Bytes(4);
    *test = std::move(entry);
    return StreamStep::kRow;
  }
}

}  // namespace zl
