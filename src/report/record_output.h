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
#include "report/watched_route.h"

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
  // Whose series the range holds: polling's, or the route watch's (whose rows are hops, named
  // by their hop number, address and name, and whose gaps are where the watch did not run).
  SeriesKind kind = SeriesKind::kPolled;
  bool mark_kind = false;  // the head says which (always for the watch's)
};

// What the watch's part of a record adds beside its range, for the JSON.
struct WatchedPrint {
  const SpanFigures& figures;
  RangeStream& range;
  const WatchedRoute& route;
};

// The text: a head line, the span's figures and a table per local hour, then (unless
// summary_only) the summaries, the probes, the gaps and the Link Tests as columns. Outside
// text is escaped so that it cannot steer the terminal. For a watched route (route given),
// where its loss begins after the figures, and its route changes last.
RecordPrint PrintRecordText(const RecordPrintOptions& options, const SpanFigures& figures,
                            RangeStream& range, const OutputSink& out,
                            const WatchedRoute* route = nullptr);
// An object: host, from, to, figures, hours, and (unless summary_only) the arrays samples,
// summaries, gaps, link_tests. A Link Test's report is given as its parts, as --report gives
// them: mailbox, route_hosts and the report's text (report, LF line ends). Then, for a route
// the watch probed (and only then), watch, an object of its own: kind ("watch"), figures, hours,
// and (unless summary_only) samples, summaries and gaps as above (gaps where the watch did not
// run), route_changes (time, target, hop, old_address, new_address; null for no address), and
// loss_begins_hop (null where the loss begins nowhere) with loss_begins_address.
RecordPrint PrintRecordJson(const RecordPrintOptions& options, const SpanFigures& figures,
                            RangeStream& range, const OutputSink& out,
                            const WatchedPrint* watch = nullptr);
// The CSV of record/record_csv.h. For a watched route (route given) its tables have a kind
// column ("watch") after the others, and a table of its route changes follows (an empty line,
// then time,target,hop,old_address,new_address).
RecordPrint PrintRecordCsv(RangeStream& range, const OutputSink& out,
                           const WatchedRoute* route = nullptr);

}  // namespace zl
