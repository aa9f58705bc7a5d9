#include "record/record_chart.h"

#include <gtest/gtest.h>

#include "record/record_tiers.h"

namespace zl {
namespace {

constexpr int64_t kT0 = 1'764'979'200'000;  // a whole day (UTC) since 1970
static_assert(kT0 % kDayMs == 0);
constexpr int64_t kS = 1000;

TEST(RecordChartTest, LossClassesByShare) {
  struct Case {
    uint32_t lost, count;
    LossClass expected;
  } cases[] = {
      {0, 0, LossClass::kNone},     {0, 500, LossClass::kNone},    {1, 100, LossClass::kUnder2},
      {2, 100, LossClass::kUnder5}, {4, 100, LossClass::kUnder5},  {5, 100, LossClass::kUnder10},
      {9, 100, LossClass::kUnder10}, {10, 100, LossClass::kMore},  {1, 1, LossClass::kMore},
      {1, 4'000'000'000u, LossClass::kUnder2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LossClassOf(c.lost, c.count), c.expected) << c.lost << " of " << c.count;
}

TEST(RecordChartTest, IntervalsAreRoundAndNoFinerThanTheData) {
  struct Case {
    int64_t span_ms, finest_ms, expected;
  } cases[] = {
      {10 * kS, kS, kS},                           // a zoomed-in span: one-second steps
      {kHourMs, kS, 10 * kS},                      // 6 s wanted
      {6 * kHourMs, kS, kMinuteMs},                // 36 s wanted
      {24 * kHourMs, kMinuteMs, 5 * kMinuteMs},    // 144 s wanted
      {7 * kDayMs, kMinuteMs, 30 * kMinuteMs},     // 16.8 min wanted
      {30 * kDayMs, 15 * kMinuteMs, 2 * kHourMs},  // 72 min wanted
      {kHourMs, 15 * kMinuteMs, 15 * kMinuteMs},   // only quarter-hour summaries there
      {3650 * kDayMs, kMinuteMs, 7 * kDayMs},      // past a day: whole days
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChartIntervalFor(c.span_ms, 600, c.finest_ms), c.expected) << c.span_ms;
}

RangeSample Sample(int64_t t, std::optional<uint32_t> rtt_us) {
  return RangeSample{t, 0, rtt_us, rtt_us ? 0u : 11010u};
}

// Ten minutes charted in one-minute intervals: summaries for the first three minutes, raw
// probes (one a second) after them, polling off from 04:00 to 06:00, a Link Test at 08:30.
RecordRange FixedRecord() {
  RecordRange r;
  r.from_ms = kT0;
  r.to_ms = kT0 + 10 * kMinuteMs;
  r.series.push_back({SeriesKey{"game.example", "203.0.113.9", 0}, kT0 + 3 * kMinuteMs});
  for (int m = 0; m < 3; ++m) {
    IntervalSummary s{kT0 + m * kMinuteMs, kMinuteMs, 60, static_cast<uint32_t>(m), 10'000,
                      11'000, 12'000, 20'000 + 1000u * m, 30'000, 40'000, 90'000};
    r.summaries.push_back({0, s});
  }
  for (int64_t t = kT0 + 3 * kMinuteMs; t < kT0 + 10 * kMinuteMs; t += kS) {
    if (t >= kT0 + 4 * kMinuteMs && t < kT0 + 6 * kMinuteMs) continue;  // polling off
    const int64_t second = (t - kT0) / kS % 60;
    // Minute 7 loses one probe in ten; the others none. Round trips 1..60 ms by second.
    const bool lost = (t - kT0) / kMinuteMs == 7 && second % 10 == 0;
    r.samples.push_back(Sample(t, lost ? std::nullopt
                                       : std::optional<uint32_t>((second + 1) * 1000)));
  }
  r.samples.push_back(Sample(kT0 + 10 * kMinuteMs, 5000));  // at the span's end: not in it
  r.gaps.push_back({kT0 + 4 * kMinuteMs, kT0 + 6 * kMinuteMs});
  r.link_tests.push_back({kT0 + 8 * kMinuteMs + 30 * kS, "game.example", "203.0.113.9", 3, {}});
  return r;
}

TEST(RecordChartTest, SummariesThenProbesWithAGapBetween) {
  const RecordChart chart = BuildRecordChart(FixedRecord(), 10);
  ASSERT_EQ(chart.interval_ms, kMinuteMs);
  // Minutes 0-3 and 6-9: nothing in the two minutes polling was off.
  std::vector<int64_t> starts;
  for (const IntervalSummary& i : chart.intervals) starts.push_back((i.start_ms - kT0) / kMinuteMs);
  EXPECT_EQ(starts, (std::vector<int64_t>{0, 1, 2, 3, 6, 7, 8, 9}));
  // The summaries as they were, across the boundary to the raw probes in one line; the line
  // breaks at the gap.
  EXPECT_EQ(chart.intervals[1].lost, 1u);
  EXPECT_EQ(chart.intervals[1].p50_us, 21'000u);
  ASSERT_EQ(chart.runs.size(), 2u);
  EXPECT_EQ(chart.runs[0].first, 0u);
  EXPECT_EQ(chart.runs[0].last, 3u);
  EXPECT_EQ(chart.runs[1].first, 4u);
  EXPECT_EQ(chart.runs[1].last, 7u);
  // A minute of raw probes: its percentiles by nearest rank over 1..60 ms.
  const IntervalSummary& minute3 = chart.intervals[3];
  EXPECT_EQ(minute3.count, 60u);
  EXPECT_EQ(minute3.lost, 0u);
  EXPECT_EQ(minute3.min_us, 1000u);
  EXPECT_EQ(minute3.p10_us, 6000u);
  EXPECT_EQ(minute3.p50_us, 30'000u);
  EXPECT_EQ(minute3.p90_us, 54'000u);
  EXPECT_EQ(minute3.max_us, 60'000u);
  // Minute 7 lost six of sixty: 10 %.
  EXPECT_EQ(chart.intervals[5].lost, 6u);
  EXPECT_EQ(LossClassOf(chart.intervals[5].lost, chart.intervals[5].count), LossClass::kMore);
  // Minute 9 holds its own 60 probes, not the one at the span's end.
  EXPECT_EQ(chart.intervals[7].count, 60u);
  ASSERT_EQ(chart.gaps.size(), 1u);
  ASSERT_EQ(chart.stops.size(), 1u);
  ASSERT_EQ(chart.link_tests.size(), 1u);
  EXPECT_EQ(ChartIntervalAt(chart, kT0 + 8 * kMinuteMs + 30 * kS), 6);
  EXPECT_EQ(ChartIntervalAt(chart, kT0 + 5 * kMinuteMs), -1);
  EXPECT_EQ(ChartIntervalAt(chart, kT0 - 1), -1);

  // Ten minutes before the host's first probe are a gap of the record, not a stop of polling.
  RecordRange earlier = FixedRecord();
  earlier.from_ms = kT0 - 10 * kMinuteMs;
  earlier.gaps.insert(earlier.gaps.begin(), {kT0 - 10 * kMinuteMs, kT0});
  const RecordChart from_earlier = BuildRecordChart(earlier, 20);
  EXPECT_EQ(from_earlier.gaps.size(), 2u);
  ASSERT_EQ(from_earlier.stops.size(), 1u);
  EXPECT_EQ(from_earlier.stops[0].from_ms, kT0 + 4 * kMinuteMs);
}

TEST(RecordChartTest, CoarseIntervalsMergeAndAShortStopKeepsTheLine) {
  // The same ten minutes in five-minute intervals: the two-minute stop lies inside them.
  RecordRange r = FixedRecord();
  const RecordChart chart = BuildRecordChart(r, 2);
  ASSERT_EQ(chart.interval_ms, 5 * kMinuteMs);
  ASSERT_EQ(chart.intervals.size(), 2u);
  ASSERT_EQ(chart.runs.size(), 1u);
  // 3 summaries of 60 and 60 raw probes, then 4 minutes of raw probes.
  EXPECT_EQ(chart.intervals[0].count, 240u);
  EXPECT_EQ(chart.intervals[0].lost, 3u);
  EXPECT_EQ(chart.intervals[0].min_us, 1000u);
  EXPECT_EQ(chart.intervals[0].max_us, 90'000u);
  EXPECT_EQ(chart.intervals[1].count, 240u);
  EXPECT_EQ(chart.intervals[1].lost, 6u);

  // A stop as long as an interval breaks the line even between neighbours.
  r.gaps = {{kT0 + 3 * kMinuteMs, kT0 + 8 * kMinuteMs}};
  EXPECT_EQ(BuildRecordChart(r, 2).runs.size(), 2u);
}

TEST(RecordChartTest, AnEmptyRangeHasNothingToDraw) {
  RecordRange r;
  r.from_ms = kT0;
  r.to_ms = kT0 + kHourMs;
  r.gaps.push_back({kT0, kT0 + kHourMs});
  const RecordChart chart = BuildRecordChart(r, 600);
  EXPECT_TRUE(chart.empty());
  EXPECT_TRUE(chart.runs.empty());
  EXPECT_EQ(chart.gaps.size(), 1u);
  EXPECT_TRUE(chart.stops.empty());
}

}  // namespace
}  // namespace zl
