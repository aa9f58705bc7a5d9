// What `zephlink --record HOST` prints of a range of the record: CSV (RFC 4180), JSON, or text
// for people. Times are UTC; round trips are milliseconds with their microseconds (12.345).
#pragma once

#include <cstdint>
#include <string>

#include "record/record_reader.h"

namespace zl {

// "2024-05-01T12:00:00.123Z"
std::string IsoUtcTime(int64_t time_ms);

// One field of a CSV record: as it is, or in double quotes (quotes doubled) when it holds a
// comma, a quote, CR or LF. The bytes are kept as they are.
std::string CsvField(std::string_view bytes);

// The probes (time, host, address, hop, rtt_ms, status), then, when the range reaches past its
// raw samples, an empty line and the summaries as a second table with its own header (start,
// host, address, hop, interval_s, count, lost, min_ms, p10_ms, p25_ms, median_ms, p75_ms,
// p90_ms, max_ms). Lines end in CR LF.
std::string RecordCsv(const RecordRange& range);
// An object: host, from, to, and the arrays samples, summaries, gaps, link_tests.
std::string RecordJson(const std::string& host, const RecordRange& range);
// The probes, the summaries, the gaps and the Link Tests as columns; outside text escaped so
// that it cannot steer the terminal.
std::string RecordText(const std::string& host, const RecordRange& range);

}  // namespace zl
