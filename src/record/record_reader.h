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

// A host name or address in the record, with the rows (addresses, hops) it was polled as.
struct RecordedHost {
  std::string host;
  std::vector<SeriesKey> series;
  int64_t first_ms = 0;  // its oldest sample, or the start of its oldest summary's interval
  int64_t last_ms = 0;   // its newest sample (the end of its newest summary's interval when
                         // no sample is kept)
};

struct RecordRange {
  int64_t from_ms = 0, to_ms = 0;
  std::vector<RangeSeries> series;
  std::vector<RangeSample> samples;      // in time order
  std::vector<RangeSummary> summaries;   // in time order, then by series
  std::vector<TimeSpan> gaps;            // where polling was off (nothing could be recorded)
  std::vector<LinkTestEntry> link_tests; // in time order
  bool empty() const { return samples.empty() && summaries.empty(); }
};

class RecordReader {
 public:
  RecordOpenResult Open(const std::string& path, RecordReadMode mode);
  void Close() { db_.Close(); }
  // Why the last call failed, in SQLite's words, and SQLite's result code for it.
  std::string ErrorMessage() const { return error_message_; }
  int ErrorCode() const { return error_code_; }

  // Every host name in the record, in byte order; nullopt when it could not be read.
  std::optional<std::vector<RecordedHost>> Hosts();
  // What the record holds of host (its host name, or an address it was polled at) in
  // [from_ms, to_ms); nullopt when it could not be read.
  std::optional<RecordRange> Range(const std::string& host, int64_t from_ms, int64_t to_ms,
                                   RangeDetail detail);
  // The same range to be read row by row, for ranges too long to hold; nullopt when it could
  // not be read. The stream reads through this reader, which must stay open while it is used.
  std::optional<RangeStream> OpenRange(const std::string& host, int64_t from_ms, int64_t to_ms,
                                       RangeDetail detail);

 private:
  // Keeps SQLite's word on the failure that just happened, before anything can reset it.
  void NoteFailure();

  SqliteConnection db_;
  std::string error_message_;
  int error_code_ = 0;
};

// The detail a chart of a span wants: raw samples up to six hours, summaries beyond.
RangeDetail ChartDetailFor(int64_t span_ms);

}  // namespace zl
