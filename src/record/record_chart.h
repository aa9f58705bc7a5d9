// A host's record shaped for a chart of a span of time: the span cut into equal intervals, each
// with its probes, its losses and the spread of its round trips; the runs of intervals that a
// line may join (never across a time polling was off or an interval without probes); the Link
// Tests. The chart draws each interval's median as a line, the spread around it as smoke, and its
// loss as a mark coloured by the share lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/interval_summary.h"
#include "record/record_reader.h"

namespace zl {

// The share of an interval's probes that were lost, in the classes the chart colours.
enum class LossClass { kNone, kUnder2, kUnder5, kUnder10, kMore };
inline constexpr int kLossClassCount = 5;
LossClass LossClassOf(uint32_t lost, uint32_t count);

struct RecordChart {
  int64_t from_ms = 0, to_ms = 0;  // the span, to_ms exclusive
  int64_t interval_ms = 0;         // every interval's length
  // The intervals that hold probes, in time order (start_ms, length_ms = interval_ms). The
  // figures of one made of several summaries are merged as MergeSummaries merges them.
  std::vector<IntervalSummary> intervals;
  // Runs of intervals a line may join: [first, last] indexes into intervals, in order.
  struct Run {
    size_t first = 0, last = 0;
  };
  std::vector<Run> runs;
  std::vector<TimeSpan> gaps;             // polling off, cut to the span
  // The gaps the chart shows as stops: an interval long or longer, after the host's first
  // probe in the span (before it nothing of the host was recorded yet, which is no stop).
  std::vector<TimeSpan> stops;
  std::vector<LinkTestEntry> link_tests;  // within the span
  bool empty() const { return intervals.empty(); }
};

// The length of the chart's intervals for a span: the shortest "round" length (1 s, 2 s, 5 s, 10 s,
// 15 s, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1 day, then whole days) that cuts the
// span into at most max_intervals, and no shorter than finest_ms.
int64_t ChartIntervalFor(int64_t span_ms, int max_intervals, int64_t finest_ms);

// Shapes the range (of one host, its series merged into one line) for a chart of at most
// max_intervals intervals over [range.from_ms, range.to_ms).
RecordChart BuildRecordChart(const RecordRange& range, int max_intervals);

// The interval of the chart at time_ms, or -1 when none holds probes there.
int ChartIntervalAt(const RecordChart& chart, int64_t time_ms);

}  // namespace zl
