// What `zephlink --record HOST` prints of a range of the record: text for people, JSON or CSV,
// written out as the range is read, so that a span of any length takes little memory. Times
// are UTC (the hours of the figures local time); round trips are milliseconds with their
// microseconds (12.345).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "record/range_stream.h"
#include "report/span_figures.h"

namespace zl {

// Takes the output piece by piece; false when it wants no more (its reader went away, or it
// failed), and the printing stops there.
using OutputSink = std::function<bool(std::string_view)>;

enum class RecordPrint {
  kPrinted,     // all of it
  kStopped,     // the sink wanted no more
  kUnreadable,  // the record could not be read (the stream says why)
};

struct RecordPrintOptions {
  std::string host;           // as it was asked for
  bool summary_only = false;  // the figures and the hours' table, not the rows
};

// The text: a head line, the span's figures and a table per local hour, then (unless
// summary_only) the summaries, the probes, the gaps and the Link Tests as columns. Outside
// text is escaped so that it cannot steer the terminal.
RecordPrint PrintRecordText(const RecordPrintOptions& options, const SpanFigures& figures,
                            RangeStream& range, const OutputSink& out);
// An object: host, from, to, figures, hours, and (unless summary_only) the arrays samples,
// summaries, gaps, link_tests. A Link Test's report is given as its parts, as --report gives
// them: mailbox, route_hosts and the report's text (report, LF line ends).
RecordPrint PrintRecordJson(const RecordPrintOptions& options, const SpanFigures& figures,
                            RangeStream& range, const OutputSink& out);
// The CSV of record/record_csv.h.
RecordPrint PrintRecordCsv(RangeStream& range, const OutputSink& out);

}  // namespace zl
