// The record as CSV (RFC 4180), for the terminal's --record --csv and the chart's export: times
// in UTC (ISO 8601 with milliseconds), round trips in milliseconds with their microseconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record/record_reader.h"

namespace zl {

// "2024-05-01T12:00:00.123Z"
std::string IsoUtcTime(int64_t time_ms);
// "2024-05-01 12:00:00.123", for people.
std::string UtcTimeText(int64_t time_ms);
// Microseconds as milliseconds with three decimals: 12345 is "12.345".
std::string MillisecondsText(uint32_t us);

// One text field of a CSV record, made safe for a spreadsheet: control characters (and bytes
// that are no UTF-8) shown escaped as the terminal's text shows them ("\x1B"); a text that
// begins with "=", "+", "-", "@", a tab or CR, which a spreadsheet would run as a formula,
// gets a "'" before it, unless it is a plain number ("-12.5"); then in double quotes (quotes
// doubled) when it holds a comma or a quote.
std::string CsvField(std::string_view bytes);

// Whether text reads as a plain decimal number: an optional "-" or "+", digits, and at most
// one "." followed by digits. A spreadsheet takes it as the number it is.
bool IsCsvNumber(std::string_view text);

// The probes (time, host, address, hop, rtt_ms, status), then, when the range reaches past its
// raw samples, an empty line and the summaries as a second table with its own header (start,
// host, address, hop, interval_s, count, lost, min_ms, p10_ms, p25_ms, median_ms, p75_ms,
// p90_ms, max_ms, jitter_ms, loss_bursts, longest_loss_run; the last three empty where a summary
// was made before the record kept them). Lines end in CR LF.
std::string RecordCsv(const RecordRange& range);

// The same in pieces, for a range written out as it is read: the two tables' header lines
// (CR LF included), and one line of each.
extern const char kCsvProbesHeader[];
extern const char kCsvSummariesHeader[];
std::string CsvSampleLine(const SeriesKey& key, const RangeSample& sample);
// A series' cells between a probe's time and its round trip (",host,address,hop,"), made once
// for all its probes, and a probe's line with them.
std::string CsvSeriesCells(const SeriesKey& key);
std::string CsvSampleLine(std::string_view series_cells, const RangeSample& sample);
std::string CsvSummaryLine(const SeriesKey& key, const IntervalSummary& summary);

// A summary's jitter, the mean in microseconds rounded; nullopt without a pair, or not kept.
std::optional<uint32_t> SummaryJitterUs(const IntervalSummary& summary);

}  // namespace zl
