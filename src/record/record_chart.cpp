/*
 * Buckets a range's raw probes and ready-made summaries by interval start and folds each bucket
 * into one summary. BuildRecordChart first picks the interval length, since the buckets, the stops
 * and the joining of runs all measure by it. Stops and runs come last, because they need the
 * finished intervals and the gaps already cut to the span. ChartIntervalAt later searches those
 * intervals and relies on their time order.
 */
#include "record/record_chart.h"

#include <algorithm>
#include <map>
#include <optional>

#include "record/record_tiers.h"

namespace zl {
namespace {

constexpr int64_t kSecondMs = 1000;
constexpr int64_t kRoundLengths[] = {
    kSecondMs,      2 * kSecondMs,  5 * kSecondMs,  10 * kSecondMs, 15 * kSecondMs,
    30 * kSecondMs, kMinuteMs,      2 * kMinuteMs,  5 * kMinuteMs,  10 * kMinuteMs,
    15 * kMinuteMs, 30 * kMinuteMs, kHourMs,        2 * kHourMs,    3 * kHourMs,
    6 * kHourMs,    12 * kHourMs,   kDayMs};

// One interval's makings: its raw probes and the summaries that start in it.
struct Bucket {
  std::vector<std::optional<uint32_t>> probes;
  std::optional<IntervalSummary> merged;
};

}  // namespace

// One lost of 50 gives 50 < 50, which is false, so exactly 2 % falls in kUnder5. The products are
// taken in 64 bits because 50 * lost can pass the 32-bit range.
LossClass LossClassOf(uint32_t lost, uint32_t count) {
  if (lost == 0 || count == 0) return LossClass::kNone;
  // Compared as whole numbers: lost / count < 2 % is 50 * lost < count.
  const uint64_t l = lost, c = count;
  if (50 * l < c) return LossClass::kUnder2;
  if (20 * l < c) return LossClass::kUnder5;
  if (10 * l < c) return LossClass::kUnder10;
  return LossClass::kMore;
}

int64_t ChartIntervalFor(int64_t span_ms, int max_intervals, int64_t finest_ms) {
  const int64_t most = std::max(1, max_intervals);
  // Rounded up, so that the intervals are not too short for the span: an hour over 100 intervals
  // wants 36 s, which the table turns into 1 minute.
  const int64_t wanted = std::max<int64_t>({(span_ms + most - 1) / most, finest_ms, 1});
  for (int64_t length : kRoundLengths)
    if (length >= wanted) return length;
  return (wanted + kDayMs - 1) / kDayMs * kDayMs;
}

RecordChart BuildRecordChart(const RecordRange& range, int max_intervals) {
  RecordChart chart;
  chart.from_ms = range.from_ms;
  // An empty or reversed range still gets a span of 1 ms, so the length computed from it stays
  // positive.
  chart.to_ms = std::max(range.to_ms, range.from_ms + 1);
  int64_t finest = kSecondMs;
  // A summary cannot be split, so no interval may be shorter than the longest summary in the
  // range.
  for (const RangeSummary& s : range.summaries) finest = std::max(finest, s.summary.length_ms);
  chart.interval_ms = ChartIntervalFor(chart.to_ms - chart.from_ms, max_intervals, finest);
  const int64_t length = chart.interval_ms;

  // The map's order by start is what puts chart.intervals in time order.
  std::map<int64_t, Bucket> buckets;  // by start
  for (const RangeSample& s : range.samples) {
    if (s.time_ms < chart.from_ms || s.time_ms >= chart.to_ms) continue;
    buckets[IntervalStart(s.time_ms, length)].probes.push_back(s.rtt_us);
  }
  for (const RangeSummary& s : range.summaries) {
    const IntervalSummary& summary = s.summary;
    if (summary.count == 0 || summary.start_ms + summary.length_ms <= chart.from_ms ||
        summary.start_ms >= chart.to_ms)
      continue;
    // A summary that began before the span but reaches into it counts in the interval holding the
    // span's start.
    Bucket& b = buckets[IntervalStart(std::max(summary.start_ms, chart.from_ms), length)];
    b.merged = b.merged ? MergeSummaries(*b.merged, summary) : summary;
  }

  for (auto& [start, bucket] : buckets) {
    IntervalSummary interval;
    if (!bucket.probes.empty()) {
      interval = SummarizeInterval(start, length, bucket.probes);
      if (bucket.merged) interval = MergeSummaries(interval, *bucket.merged);
    } else {
      // A bucket exists only once a probe or a summary was put in it, so without probes merged is
      // set.
      interval = *bucket.merged;
    }
    // Merged figures may carry a summary's own start and length; the interval's replace them.
    interval.start_ms = start;
    interval.length_ms = length;
    chart.intervals.push_back(interval);
  }

  for (const TimeSpan& gap : range.gaps) {
    const TimeSpan cut{std::max(gap.from_ms, chart.from_ms), std::min(gap.to_ms, chart.to_ms)};
    if (cut.from_ms < cut.to_ms) chart.gaps.push_back(cut);
  }
  if (!chart.intervals.empty())
    for (const TimeSpan& gap : chart.gaps)
      if (gap.to_ms - gap.from_ms >= length && gap.from_ms >= chart.intervals.front().start_ms)
        chart.stops.push_back(gap);
  for (const LinkTestEntry& test : range.link_tests)
    if (test.time_ms >= chart.from_ms && test.time_ms < chart.to_ms)
      chart.link_tests.push_back(test);

  // A line joins two intervals only when they follow each other and polling was not off between
  // them for as long as an interval or more (a shorter stop inside a long interval is part of
  // its figures, not a hole in the chart).
  auto gap_between = [&](const IntervalSummary& a, const IntervalSummary& b) {
    // Measured over both intervals: with 60 s intervals starting at 0 and 60 s, a gap from 30 to
    // 90 s overlaps by 60 s and breaks the line, while one from 30 to 80 s does not. A gap outside
    // them gives a negative overlap.
    const int64_t from = a.start_ms, to = b.start_ms + b.length_ms;
    for (const TimeSpan& gap : chart.gaps) {
      const int64_t overlap = std::min(gap.to_ms, to) - std::max(gap.from_ms, from);
      if (overlap >= length) return true;
    }
    return false;
  };
  // The first interval never joins, so runs.back() always has a run to extend. An interval with no
  // neighbour makes a run of its own.
  for (size_t i = 0; i < chart.intervals.size(); ++i) {
    const bool joins = i > 0 &&
                       chart.intervals[i].start_ms == chart.intervals[i - 1].start_ms + length &&
                       !gap_between(chart.intervals[i - 1], chart.intervals[i]);
    if (joins)
      chart.runs.back().last = i;
    else
      chart.runs.push_back({i, i});
  }
  return chart;
}

int ChartIntervalAt(const RecordChart& chart, int64_t time_ms) {
  // Finds the first interval starting after time_ms; only the one before it can hold the time, and
  // the check of its end rules out a hole between intervals.
  auto it = std::upper_bound(
      chart.intervals.begin(), chart.intervals.end(), time_ms,
      [](int64_t t, const IntervalSummary& interval) { return t < interval.start_ms; });
  if (it == chart.intervals.begin()) return -1;
  --it;
  if (time_ms >= it->start_ms + it->length_ms) return -1;
  return static_cast<int>(it - chart.intervals.begin());
}

}  // namespace zl
