// A host's range of the record read row by row, in the order RecordRange holds its rows, so that
// a range of any length is printed or exported with little memory: the terminal's --record
// streams a month of probes through it. Each part (samples, summaries, gaps, Link Tests) can be
// read any number of times, each pass from its first row, while the reader stays open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "record/interval_summary.h"
#include "record/record_types.h"
#include "record/sqlite_handle.h"

namespace zl {

struct TimeSpan {
  int64_t from_ms = 0;
  int64_t to_ms = 0;  // exclusive
  bool operator==(const TimeSpan&) const = default;
};

struct RangeSample {
  int64_t time_ms = 0;
  int series = 0;                  // index into the range's series
  std::optional<uint32_t> rtt_us;  // nullopt: lost
  uint32_t status = 0;
};

struct RangeSummary {
  int series = 0;
  IntervalSummary summary;
};

struct RangeSeries {
  SeriesKey key;
  // Its raw samples in the range start here (the range's end when it has none there); before
  // it, the range has its summaries.
  int64_t raw_from_ms = 0;
  // Which of the processes that recorded the host side by side wrote it (series_match.h's
  // AssignLanes over the whole record): 0 for the first, and for every process that recorded
  // while no other did; 1 for one that recorded beside it, and so on.
  int lane = 0;
};

// How fine a range is read.
enum class RangeDetail {
  kFinest,     // raw samples where kept, summaries before them (CSV, short charts)
  kSummaries,  // summaries alone, 1-minute ones where kept (charts of hours and days)
};

enum class StreamStep { kRow, kDone, kFailed };

class RangeStream {
 public:
  RangeStream(RangeStream&&) noexcept;
  RangeStream& operator=(RangeStream&&) noexcept;
  ~RangeStream();

  int64_t from_ms() const { return from_ms_; }
  int64_t to_ms() const { return to_ms_; }
  const std::vector<RangeSeries>& series() const { return series_; }
  // Lanes of the host's series in the whole record (all of them, when one was asked for).
  int lanes() const { return selection_.lanes; }

  // Samples in time order (then by series); summaries in time order, then by series and
  // length; gaps where polling (or, for the watch's series, the watch) was off; Link Tests in time
  // order. Start begins a pass and Next gives its rows; both false or kFailed when the record could
  // not be read.
  bool StartSamples();
  StreamStep NextSample(RangeSample* sample);
  bool StartSummaries();
  StreamStep NextSummary(RangeSummary* summary);
  bool StartGaps();
  StreamStep NextGap(TimeSpan* gap);
  bool StartLinkTests();
  StreamStep NextLinkTest(LinkTestEntry* test);

  // SQLite's result code of the last failure (SQLITE_CORRUPT for a damaged page, ...), and its
  // message as SQLite gave it then.
  int error_code() const { return error_code_; }
  const std::string& error_message() const { return error_message_; }

 private:
  friend class RecordReader;
  // What the reader found of the host: the series to read and what tells its Link Tests.
  struct Selection {
    std::string host;
    bool has_tables = true;
    int64_t version = 0;                    // the file's schema version
    SeriesKind kind = SeriesKind::kPolled;  // its series' kind, and the spans' whose gaps count
    std::vector<int64_t> ids;
    std::vector<RangeSeries> series;
    std::vector<std::string> addresses;  // of every series the host finds, in any lane
    int lanes = 0;
  };
  struct Window;  // one series' rows of one kind (raw, or one summary tier) in the range
  struct Merge;   // a pass over several windows, merged in time order
  RangeStream(sqlite3* db, Selection selection, int64_t from_ms, int64_t to_ms);
  // Finds where each series' raw samples and summary tiers lie in the range.
  bool Plan(RangeDetail detail);
  bool Failed(int code);
  bool StartMerge(bool samples);
  // A merge's earliest row, priming it on the first call: kRow with *index the source standing
  // on it (read it, then StepPast), kDone, or kFailed.
  StreamStep TakeEarliest(Merge& merge, size_t* index);
  // Steps that source past the row just read: kRow, or kFailed.
  StreamStep StepPast(Merge& merge, size_t index);

  sqlite3* db_;
  Selection selection_;
  int64_t from_ms_, to_ms_;
  bool has_tables_ = true;
  std::vector<int64_t> ids_;
  std::vector<RangeSeries> series_;
  std::vector<Window> windows_;
  std::unique_ptr<Merge> samples_, summaries_;
  SqliteStatement spans_, tests_;
  int64_t covered_to_ = 0;
  bool gaps_done_ = false;
  int error_code_ = 0;
  std::string error_message_;
};

}  // namespace zl
