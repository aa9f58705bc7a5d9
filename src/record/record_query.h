// What is asked of the record for one host's span: the Latency History's chart, its CSV export
// and `zephlink --record` each say what they want as a RecordQuery and read it the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/range_stream.h"
#include "record/record_reader.h"

namespace zl {

struct RecordQuery {
  std::string host;         // as RecordReader::Range takes it
  std::optional<int> lane;  // one recorder's series (RangeSeries::lane), or every one
  TimeSpan span;
  RangeDetail detail = RangeDetail::kFinest;
  // Where set, the lane this run (ProcessRun) recorded the host in, wherever it did: a polled
  // row's chart follows what this program recorded of it.
  std::optional<int64_t> own_run;

  // A chart of the span, in the detail ChartDetailFor gives it.
  static RecordQuery Chart(std::string host, int lane, TimeSpan span);
  // The span's finest detail, for CSV.
  static RecordQuery Finest(std::string host, std::optional<int> lane, TimeSpan span);
  // The last since_ms up to now_ms, and the millisecond of now itself, in the finest detail.
  static RecordQuery Since(std::string host, int64_t since_ms, int64_t now_ms);
};

// What reading a query came to, with the file opened beside the program's own writer.
struct RecordAnswer {
  RecordOpenResult opened = RecordOpenResult::kMissing;
  // The range; nullopt when the file did not open or the range could not be read (error says
  // why, in SQLite's words).
  std::optional<RecordRange> range;
  std::string error;
  std::optional<int> lane;  // the lane read: the query's, or the own run's where it followed it
};
RecordAnswer ReadRecordQuery(const std::string& path, const RecordQuery& query);

// The query's range through an open reader, to be read row by row.
std::optional<RangeStream> StreamRecordQuery(RecordReader& reader, const RecordQuery& query);

// Every host of the record at path (RecordReader::Hosts), opened beside the program's own
// writer; empty when there is no record or it could not be read.
std::vector<RecordedHost> RecordedHostsAt(const std::string& path);

}  // namespace zl
