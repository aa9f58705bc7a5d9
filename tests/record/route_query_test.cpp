#include "record/route_query.h"

#include <gtest/gtest.h>

#include "record/record_store.h"
#include "record/route_chart.h"
#include "record_test_support.h"

namespace zl {
namespace {

constexpr int64_t kT0 = 1'700'000'400'000;  // a whole minute
constexpr char kEntry[] = "Iron Coast (ironcoast.morvane.example)";
constexpr char kTarget[] = "ironcoast.morvane.example";

RecordSample HopSample(int64_t t, int hop, std::string host, std::string address,
                       std::optional<uint32_t> rtt, std::string entry = kEntry,
                       std::string target = kTarget) {
  RecordSample s = test::Sample(t, std::move(host), rtt, hop, std::move(address));
  s.entry = std::move(entry);
  s.target = std::move(target);
  return s;
}

// A trace's rows toward Iron Coast, polled once a second for two minutes: hop 1 always answers
// (1 ms, 2 ms, 1 ms, ...), hop 2 loses every second probe and none after it does (a router that
// rate-limits), hop 3 answers from 198.51.100.3 for the first minute and from 198.51.100.33 after
// it (the route changed), hop 4 is the server. Beside it: a ping row of the server (no hop),
// and another route whose first hop is the same router, probed with other round trips.
class RouteRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordStore store(path_);
    ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
    std::vector<RecordSample> samples;
    for (int i = 0; i < 120; ++i) {
      const int64_t t = kT0 + i * 1000;
      samples.push_back(HopSample(t, 1, "gw.example", "192.0.2.1", 1000 + (i % 2) * 1000));
      samples.push_back(HopSample(t, 2, "198.51.100.2", "198.51.100.2",
                                  i % 2 ? std::nullopt : std::optional<uint32_t>(5000)));
      if (i < 60)
        samples.push_back(HopSample(t, 3, "r3.example", "198.51.100.3", 8000));
      else
        samples.push_back(HopSample(t, 3, "r3b.example", "198.51.100.33", 9000));
      samples.push_back(HopSample(t, 4, kTarget, "203.0.113.4", 10000));
      RecordSample ping = test::Sample(t, kTarget, 10000, 0, "203.0.113.4");
      ping.entry = kEntry;
      ping.target = kTarget;
      samples.push_back(ping);
      samples.push_back(HopSample(t, 1, "gw.example", "192.0.2.1", 77000, "Far Shore (far.example)",
                                  "far.example"));
    }
    const std::vector<RecordEvent> events(samples.begin(), samples.end());
    ASSERT_EQ(store.Write(events, kT0 + 120'000), RecordStatus::kRecording);
    store.Close(kT0 + 121'000);
  }

  test::ScratchDir dir_;
  std::string path_ = dir_.File("record.sqlite");
};

TEST_F(RouteRecordTest, FindsEachRouteByItsServer) {
  const std::vector<RecordedRoute> routes = RecordedRoutesAt(path_);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].name(), "Route to Far Shore (far.example)");
  EXPECT_EQ(routes[0].hops, 1);
  const RecordedRoute& iron = routes[1];
  EXPECT_EQ(iron.name(), std::string("Route to ") + kEntry);
  EXPECT_EQ(iron.hops, 4);
  ASSERT_EQ(iron.series.size(), 5u) << "hop 3 twice, the ping row not at all";
  for (size_t i = 1; i < iron.series.size(); ++i)
    EXPECT_LE(iron.series[i - 1].hop, iron.series[i].hop);

  // Asked as the Host list, the drop-down or a typed host would ask.
  for (const char* host : {kEntry, "iron coast", "IRONCOAST.morvane.example",
                           "Route to Iron Coast (ironcoast.morvane.example)"}) {
    const auto found = FindRoute(routes, host);
    ASSERT_TRUE(found) << host;
    EXPECT_EQ(found->target, kTarget) << host;
  }
  EXPECT_FALSE(FindRoute(routes, "gw.example")) << "a hop is no route";
  EXPECT_FALSE(FindRoute(routes, "Iron")) << "part of a name is no name";
}

TEST_F(RouteRecordTest, ReadsEveryHopAndOnlyTheRoutesOwnProbes) {
  const RouteAnswer answer = ReadRouteAt(path_, kTarget, TimeSpan{kT0, kT0 + 2 * kMinuteMs});
  ASSERT_EQ(answer.opened, RecordOpenResult::kOk);
  ASSERT_TRUE(answer.range) << answer.error;
  const RouteRange& range = *answer.range;
  ASSERT_EQ(range.hops.size(), 4u);
  for (size_t h = 0; h < 4; ++h) {
    EXPECT_EQ(range.hops[h].hop, static_cast<int>(h) + 1);
    EXPECT_EQ(range.hops[h].samples.size(), 120u) << "hop " << h + 1;
  }
  // Hop 1's router is on the other route too: none of that route's 77 ms probes come along.
  for (const RangeSample& s : range.hops[0].samples) EXPECT_LT(*s.rtt_us, 77000u);
  // Hop 3's two addresses, merged into one time order.
  ASSERT_EQ(range.hops[2].series.size(), 2u);
  for (size_t i = 1; i < range.hops[2].samples.size(); ++i)
    EXPECT_LT(range.hops[2].samples[i - 1].time_ms, range.hops[2].samples[i].time_ms);

  EXPECT_FALSE(ReadRouteAt(path_, "nowhere.example", TimeSpan{kT0, kT0 + 1}).route);
  EXPECT_EQ(ReadRouteAt(dir_.File("none.sqlite"), kTarget, TimeSpan{kT0, kT0 + 1}).opened,
            RecordOpenResult::kMissing);
}

TEST_F(RouteRecordTest, ChartsEachHopOnOneAxisWithItsAddressesAndChanges) {
  const RouteAnswer answer = ReadRouteAt(path_, kTarget, TimeSpan{kT0, kT0 + 2 * kMinuteMs});
  ASSERT_TRUE(answer.range) << answer.error;
  // Ten-second intervals: 12 of them, every lane cut alike.
  const RouteChart chart = BuildRouteChart(*answer.range, 12);
  EXPECT_EQ(chart.interval_ms, 10'000);
  EXPECT_EQ(chart.intervals, 12);
  ASSERT_EQ(chart.lanes.size(), 4u);
  for (const RouteLane& lane : chart.lanes) ASSERT_EQ(lane.cells.size(), 12u);

  const RouteLane& first = chart.lanes[0];
  EXPECT_EQ(first.addresses, std::vector<std::string>{"192.0.2.1"});
  EXPECT_EQ(first.names, std::vector<std::string>{"gw.example"});
  // 1 ms and 2 ms by turns: every step of the chain is 1 ms, in each interval and over the
  // whole span (the seams between intervals count too).
  ASSERT_TRUE(first.cells[3].jitter);
  EXPECT_EQ(first.cells[3].jitter->MeanUs(), 1000.0);
  ASSERT_TRUE(first.whole.jitter);
  EXPECT_EQ(first.whole.jitter->pairs, 119u);
  EXPECT_EQ(first.whole.summary.count, 120u);

  // Hop 2 loses every second probe: half its probes, in runs of one (no bursts); a lost probe
  // breaks the jitter's chain, so nothing is left to count.
  const RouteLane& second = chart.lanes[1];
  EXPECT_EQ(second.whole.summary.lost, 60u);
  ASSERT_TRUE(second.whole.bursts);
  EXPECT_EQ(second.whole.bursts->longest, 1u);
  EXPECT_EQ(second.whole.bursts->bursts, 0u);
  EXPECT_EQ(second.whole.jitter->pairs, 0u);

  // Hop 3: both addresses, in the order they answered, and the change where the second began.
  const RouteLane& third = chart.lanes[2];
  EXPECT_EQ(third.addresses, (std::vector<std::string>{"198.51.100.3", "198.51.100.33"}));
  EXPECT_EQ(third.names, (std::vector<std::string>{"r3.example", "r3b.example"}));
  ASSERT_EQ(chart.changes.size(), 1u);
  EXPECT_EQ(chart.changes[0],
            (RouteChangeMark{kT0 + kMinuteMs, 3, "198.51.100.3", "198.51.100.33"}));
  EXPECT_EQ(*third.cells[5].summary.p50_us, 8000u);
  EXPECT_EQ(*third.cells[6].summary.p50_us, 9000u);

  // A span that starts after the change sees one address and no change.
  const RouteAnswer later =
      ReadRouteAt(path_, kTarget, TimeSpan{kT0 + 70'000, kT0 + 2 * kMinuteMs});
  ASSERT_TRUE(later.range);
  const RouteChart after = BuildRouteChart(*later.range, 12);
  EXPECT_EQ(after.lanes[2].addresses, std::vector<std::string>{"198.51.100.33"});
  EXPECT_TRUE(after.changes.empty());
}

// A hop that loses runs of probes: the longest run and the runs of two or more, also where a run
// goes on across the seam of two intervals.
TEST(RouteChartTest, CountsLossBurstsAcrossIntervals) {
  RouteRange range;
  range.from_ms = kT0;
  range.to_ms = kT0 + 20'000;
  RouteHopRange hop;
  hop.hop = 1;
  hop.series.push_back(SeriesKey{"h", "192.0.2.9", 1, kEntry, kTarget});
  // Lost: 3, 4 (a burst of two); 8, 9, 10, 11 (four, across the 10 s seam); 15 (one).
  for (int i = 0; i < 20; ++i) {
    const bool lost = i == 3 || i == 4 || (i >= 8 && i <= 11) || i == 15;
    hop.samples.push_back(RangeSample{kT0 + i * 1000, 0,
                                      lost ? std::nullopt : std::optional<uint32_t>(4000),
                                      lost ? 11010u : 0u});
  }
  range.hops.push_back(hop);
  const RouteChart chart = BuildRouteChart(range, 2);
  ASSERT_EQ(chart.intervals, 2);
  const RouteLane& lane = chart.lanes[0];
  EXPECT_EQ(lane.cells[0].bursts->longest, 2u);
  EXPECT_EQ(lane.cells[0].bursts->bursts, 2u) << "the run at the end counts in its own interval";
  EXPECT_EQ(lane.whole.bursts->longest, 4u);
  EXPECT_EQ(lane.whole.bursts->bursts, 2u);
  EXPECT_EQ(lane.whole.summary.lost, 7u);
}

// The interval under a time, and the cursor's steps by the arrow keys: both kept in the chart.
TEST(RouteChartTest, CursorTimesAndStepsStayInTheChart) {
  RouteChart chart;
  chart.first_start_ms = 60'000;
  chart.interval_ms = 10'000;
  chart.intervals = 6;
  const struct {
    int64_t time_ms;
    int interval;
  } at[] = {{0, 0}, {60'000, 0}, {69'999, 0}, {70'000, 1}, {119'999, 5}, {500'000, 5}};
  for (const auto& c : at) EXPECT_EQ(RouteIntervalAt(chart, c.time_ms), c.interval) << c.time_ms;
  const struct {
    int from, steps, to;
  } steps[] = {{0, -1, 0}, {0, 1, 1}, {5, 1, 5}, {2, -10, 0}, {2, 100, 5}, {3, 0, 3}};
  for (const auto& c : steps)
    EXPECT_EQ(StepRouteInterval(chart, c.from, c.steps), c.to) << c.from << " " << c.steps;
  EXPECT_EQ(RouteIntervalAt(RouteChart{}, 0), -1);
  EXPECT_EQ(StepRouteInterval(RouteChart{}, 0, 1), -1);
}

// Lanes share the height: as tall as it allows up to the tallest, shrinking for a long route
// down to the smallest, and past that they scroll.
TEST(RouteChartTest, LanesShrinkToFitThenScroll) {
  const struct {
    int lanes, height;
    int lane_height;
    bool scrolls;
  } cases[] = {
      {4, 600, 60, false},   // a short route: the tallest lane
      {30, 600, 20, false},  // 30 hops in 600 pixels: shrunk to fit
      {30, 500, 18, true},   // below the smallest: they scroll
      {1, 10, 18, true},    {0, 600, 0, false},
  };
  for (const auto& c : cases) {
    const LaneLayout layout = LayOutLanes(c.lanes, c.height, 18, 60);
    EXPECT_EQ(layout.lane_height, c.lane_height) << c.lanes << " in " << c.height;
    EXPECT_EQ(layout.scrolls, c.scrolls) << c.lanes << " in " << c.height;
    EXPECT_EQ(layout.total_height, c.lanes * c.lane_height);
  }
  const LaneLayout layout = LayOutLanes(30, 600, 18, 60);
  EXPECT_EQ(layout.LaneAt(0, 30), 0);
  EXPECT_EQ(layout.LaneAt(19, 30), 0);
  EXPECT_EQ(layout.LaneAt(20, 30), 1);
  EXPECT_EQ(layout.LaneAt(599, 30), 29);
  EXPECT_EQ(layout.LaneAt(600, 30), -1);
  EXPECT_EQ(layout.LaneAt(-1, 30), -1);
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// A route watched for an hour and a half, a probe of each of its three hops every 10 s: the
// watch's spans name the route, its series are found by the target, its route change at hop 2
// is recorded (and taken as recorded, not found again in the probes), and over a span long
// enough for summaries the jitter and the bursts come from them.
TEST(RouteWatchRecordTest, AWatchedRouteIsReadWithItsRecordedChanges) {
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  constexpr char kWatched[] = "far.example";
  const int64_t start = kT0;
  const int64_t end = kT0 + 90 * kMinuteMs;
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(start), RecordStatus::kRecording);
    std::vector<RecordSample> samples;
    int n = 0;
    for (int64_t t = start; t < end; t += 10'000, ++n) {
      for (int hop = 1; hop <= 3; ++hop) {
        RecordSample s = test::Sample(t, "h" + std::to_string(hop) + ".example",
                                      (hop == 3 && n % 10 < 3)
                                          ? std::nullopt
                                          : std::optional<uint32_t>(1000 * hop + (n % 2) * 500),
                                      hop, "198.51.100." + std::to_string(hop));
        if (hop == 2 && t >= start + 45 * kMinuteMs) s.address = "198.51.100.22";
        s.target = kWatched;
        s.kind = SeriesKind::kWatch;
        samples.push_back(std::move(s));
      }
    }
    std::vector<RecordEvent> events{
        PollingMark{start, true, SpanSource{SeriesKind::kWatch, "", kWatched}},
        RouteChange{start + 45 * kMinuteMs, "", kWatched, 2, "198.51.100.2", "198.51.100.22"}};
    events.insert(events.end(), samples.begin(), samples.end());
    events.push_back(PollingMark{end, false, SpanSource{SeriesKind::kWatch, "", kWatched}});
    ASSERT_EQ(store.Write(events, end), RecordStatus::kRecording);
    store.Close(end + 1000);
  }
  const std::vector<RecordedRoute> routes = RecordedRoutesAt(path);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_TRUE(routes[0].watched);
  EXPECT_EQ(routes[0].name(), "Route to far.example");

  // Ten minutes about the change, probe by probe: the change as the watch recorded it, once.
  const RouteAnswer around =
      ReadRouteAt(path, kWatched, TimeSpan{start + 40 * kMinuteMs, start + 50 * kMinuteMs});
  ASSERT_TRUE(around.range) << around.error;
  ASSERT_EQ(around.range->hops.size(), 3u);
  EXPECT_TRUE(around.range->changes_recorded);
  const RouteChart chart = BuildRouteChart(*around.range, 20);
  ASSERT_EQ(chart.changes.size(), 1u);
  EXPECT_EQ(chart.changes[0],
            (RouteChangeMark{start + 45 * kMinuteMs, 2, "198.51.100.2", "198.51.100.22"}));
  EXPECT_EQ(chart.lanes[1].addresses, (std::vector<std::string>{"198.51.100.2", "198.51.100.22"}));

  // Seven hours of it read from the summaries (the chart's detail past six hours): every probe
  // counted, jitter and bursts there too. Hop 3 loses runs of three probes in every ten.
  const RouteAnswer long_span = ReadRouteAt(path, kWatched, TimeSpan{start, start + 7 * kHourMs});
  ASSERT_TRUE(long_span.range) << long_span.error;
  ASSERT_FALSE(long_span.range->hops[2].summaries.empty());
  EXPECT_TRUE(long_span.range->hops[2].samples.empty());
  const RouteChart summarized = BuildRouteChart(*long_span.range, 50);
  const RouteLane& third = summarized.lanes[2];
  EXPECT_EQ(third.whole.summary.count, 540u);
  EXPECT_EQ(third.whole.summary.lost, 162u);
  ASSERT_TRUE(third.whole.bursts);
  EXPECT_EQ(third.whole.bursts->longest, 3u);
  EXPECT_EQ(third.whole.bursts->bursts, 54u);
  ASSERT_TRUE(summarized.lanes[0].whole.jitter);
  EXPECT_EQ(summarized.lanes[0].whole.jitter->MeanUs(), 500.0);
}

}  // namespace
}  // namespace zl
