// Reading the record: the hosts it holds, and a host's range of time shaped for a chart and for
// CSV, as plain values. Readers never write: the terminal's reader opens the file so that it
// is left exactly as it was, the window's beside the live writer of its own process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/interval_summary.h"
#include "record/range_stream.h"
#include "record/record_types.h"
#include "record/sqlite_handle.h"

namespace zl {

enum class RecordReadMode {
  // Leaves the file and its folder exactly as they were: no log or index file made, nothing
  // written, in a folder it may not write as well. For the terminal, which must not change
  // what it reads.
  kUntouched,
  // Reads beside a writer that is writing now (the program's own), through its log.
  kBesideWriter,
};

enum class RecordOpenResult {
  kOk,
  kMissing,     // no record there
  kDamaged,     // no database, or a damaged one
  kNewer,       // written by a newer version of Zephlink
  kForeign,     // a database of something else
  kUnreadable,  // could not be read (permissions, a lock, an I/O error)
};

// A host in the record, by the name the Host list shows (the entry chosen in the drop-down, or a
// row's name), with the rows (addresses, hops) that name finds (Range).
struct RecordedHost {
  std::string host;
  std::vector<SeriesKey> series;
  // How many processes recorded it side by side at most (RangeSeries::lane): 1, or more.
  int lanes = 1;
  int64_t first_ms = 0;  // its oldest sample, or the start of its oldest summary's interval
  int64_t last_ms = 0;   // its newest sample (the end of its newest summary's interval when
                         // no sample is kept)
};

struct RecordRange {
  int64_t from_ms = 0, to_ms = 0;
  std::vector<RangeSeries> series;
  std::vector<RangeSample> samples;       // in time order
  std::vector<RangeSummary> summaries;    // in time order, then by series
  std::vector<TimeSpan> gaps;             // where polling was off (nothing could be recorded)
  std::vector<LinkTestEntry> link_tests;  // in time order
  int lanes = 0;  // lanes of the host's series in the whole record (all of them, asked for one)
  bool empty() const { return samples.empty() && summaries.empty(); }
};

class RecordReader {
 public:
  RecordOpenResult Open(const std::string& path, RecordReadMode mode);
  void Close() {
    extent_ = {};  // statements first: a connection holds the file until its last one goes
    db_.Close();
  }
  // Why the last call failed, in SQLite's words, and SQLite's result code for it.
  std::string ErrorMessage() const { return error_message_; }
  int ErrorCode() const { return error_code_; }

  // Every host polled in the record by the name the Host list shows, in byte order; nullopt when
  // it could not be read.
  std::optional<std::vector<RecordedHost>> Hosts();
  // What the record holds of host in [from_ms, to_ms): host is a row's name or address, the
  // drop-down's entry chosen or the host typed, letter case ignored (MatchingSeries); with a
  // lane, only that lane's series; of kind's series alone (polling's, or the route watch's, by
  // the hop's name or address or the watch's entry or target). nullopt when it could not be
  // read.
  std::optional<RecordRange> Range(const std::string& host, int64_t from_ms, int64_t to_ms,
                                   RangeDetail detail, std::optional<int> lane = std::nullopt,
                                   SeriesKind kind = SeriesKind::kPolled);
  // The same range to be read row by row, for ranges too long to hold; nullopt when it could
  // not be read. The stream reads through this reader, which must stay open while it is used.
  std::optional<RangeStream> OpenRange(const std::string& host, int64_t from_ms, int64_t to_ms,
                                       RangeDetail detail, std::optional<int> lane = std::nullopt,
                                       SeriesKind kind = SeriesKind::kPolled);
  // The lane in which run (ProcessRun for this process) recorded host; nullopt when it did not,
  // or the record could not be read.
  std::optional<int> LaneOf(const std::string& host, int64_t run);
  // The route changes of the watch of target (byte for byte) in [from_ms, to_ms), in time
  // order; nullopt when they could not be read.
  std::optional<std::vector<RouteChange>> RouteChanges(const std::string& target, int64_t from_ms,
                                                       int64_t to_ms);
  // The spans of polling and of the watches that reach into [from_ms, to_ms), by their start;
  // nullopt when they could not be read.
  std::optional<std::vector<RecordSpan>> Spans(int64_t from_ms, int64_t to_ms);

 private:
  struct SeriesRow {
    int64_t id = 0;
    int64_t run = 0;
    SeriesKey key;
    std::optional<int64_t> first_ms, last_ms;  // nullopt: nothing of it is left
    // Its first and last probe as nearly as what is kept tells, for telling runs apart: a
    // summary counts only where nothing finer is kept.
    int64_t probes_from_ms = 0, probes_to_ms = 0;
  };
  // Keeps SQLite's word on the failure that just happened, before anything can reset it.
  void NoteFailure();
  // Every series, in the order they were made; nullopt when it could not be read.
  std::optional<std::vector<SeriesRow>> AllSeries();
  // Reads when row's data begins and ends; false when it could not be read.
  bool ReadExtent(SeriesRow& row);
  // The series host finds that hold anything, in the order they were made, with their lanes;
  // false when they could not be read.
  bool FindSeries(const std::string& host, SeriesKind kind, std::vector<SeriesRow>* found,
                  std::vector<int>* lanes);

  // ReadExtent's, prepared on its first call after an Open; declared after db_, so that they
  // go before it.
  struct ExtentStatements {
    SqliteStatement first_raw, last_raw, first_summary, last_summary;
    bool ok() const {
      return first_raw.ok() && last_raw.ok() && first_summary.ok() && last_summary.ok();
    }
  };

  SqliteConnection db_;
  ExtentStatements extent_;
  int64_t version_ = 0;  // the file's schema version
  std::string error_message_;
  int error_code_ = 0;
};

// The detail a chart of a span wants: raw samples up to six hours, summaries beyond.
RangeDetail ChartDetailFor(int64_t span_ms);

}  // namespace zl
