#include "record/route_chart.h"

#include <algorithm>

#include "record/record_chart.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

// One hop's makings of one interval.
struct Bucket {
  std::vector<std::optional<uint32_t>> probes;
  std::optional<IntervalSummary> merged;  // of the summaries that start in it
};

std::optional<IntervalSummary> Merged(const std::optional<IntervalSummary>& a,
                                      const IntervalSummary& b) {
  return a ? MergeSummaries(*a, b) : b;
}

bool Answered(const IntervalSummary& s) { return s.count > s.lost; }

}  // namespace

bool RouteChart::empty() const {
  return std::all_of(lanes.begin(), lanes.end(),
                     [](const RouteLane& lane) { return lane.whole.empty(); });
}

RouteChart BuildRouteChart(const RouteRange& range, int max_intervals) {
  RouteChart chart;
  chart.from_ms = range.from_ms;
  chart.to_ms = std::max(range.to_ms, range.from_ms + 1);
  // Only the summaries that begin in the span count: one that began before it holds probes from
  // outside it (a quarter hour's of a series that has raw probes for the span's minutes only).
  auto within = [&](const IntervalSummary& s) {
    return s.count != 0 && s.start_ms >= chart.from_ms && s.start_ms < chart.to_ms;
  };
  int64_t finest = 1000;
  for (const RouteHopRange& hop : range.hops)
    for (const RangeSummary& s : hop.summaries)
      if (within(s.summary)) finest = std::max(finest, s.summary.length_ms);
  const int64_t length = ChartIntervalFor(chart.to_ms - chart.from_ms, max_intervals, finest);
  chart.interval_ms = length;
  chart.first_start_ms = IntervalStart(chart.from_ms, length);
  chart.intervals = static_cast<int>((chart.to_ms - chart.first_start_ms + length - 1) / length);
  const size_t count = static_cast<size_t>(chart.intervals);
  auto index_of = [&](int64_t t) {
    return static_cast<size_t>((t - chart.first_start_ms) / length);
  };

  for (const TimeSpan& gap : range.gaps) {
    const TimeSpan cut{std::max(gap.from_ms, chart.from_ms), std::min(gap.to_ms, chart.to_ms)};
    if (cut.from_ms < cut.to_ms) chart.gaps.push_back(cut);
  }

  for (const RouteHopRange& hop : range.hops) {
    RouteLane lane;
    lane.hop = hop.hop;
    std::vector<Bucket> buckets(count);
    // Per series: the intervals it answered in, for the order of the addresses and the changes.
    std::vector<std::vector<bool>> answered(hop.series.size(), std::vector<bool>(count));
    // Per series and interval: its probes and losses.
    std::vector<std::vector<RouteCell::AddressProbes>> probes(
        hop.series.size(), std::vector<RouteCell::AddressProbes>(count));
    for (const RangeSample& s : hop.samples) {
      if (s.time_ms < chart.from_ms || s.time_ms >= chart.to_ms) continue;
      Bucket& b = buckets[index_of(s.time_ms)];
      b.probes.push_back(s.rtt_us);
      if (s.rtt_us) answered[static_cast<size_t>(s.series)][index_of(s.time_ms)] = true;
      RouteCell::AddressProbes& p = probes[static_cast<size_t>(s.series)][index_of(s.time_ms)];
      ++p.sent;
      if (!s.rtt_us) ++p.lost;
    }
    for (const RangeSummary& s : hop.summaries) {
      const IntervalSummary& summary = s.summary;
      if (!within(summary)) continue;
      const size_t at = index_of(summary.start_ms);
      buckets[at].merged = Merged(buckets[at].merged, summary);
      if (Answered(summary)) answered[static_cast<size_t>(s.series)][at] = true;
      RouteCell::AddressProbes& p = probes[static_cast<size_t>(s.series)][at];
      p.sent += summary.count;
      p.lost += summary.lost;
    }

    lane.cells.resize(count);
    std::optional<IntervalSummary> whole;
    for (size_t i = 0; i < count; ++i) {
      Bucket& b = buckets[i];
      RouteCell& cell = lane.cells[i];
      const int64_t start = chart.IntervalStart(static_cast<int>(i));
      if (b.probes.empty() && !b.merged) continue;
      // The summaries come before the raw probes in time (a series' raw probes begin where its
      // summaries end): merged in that order, the jitter and the bursts join up exactly.
      if (!b.probes.empty()) {
        const IntervalSummary raw = SummarizeInterval(start, length, b.probes);
        cell.summary = b.merged ? MergeSummaries(*b.merged, raw) : raw;
      } else {
        cell.summary = *b.merged;
      }
      cell.summary.start_ms = start;
      cell.summary.length_ms = length;
      cell.jitter = cell.summary.jitter;
      cell.bursts = cell.summary.bursts;
      whole = Merged(whole, cell.summary);
    }
    if (whole) {
      lane.whole.summary = *whole;
      lane.whole.summary.start_ms = chart.first_start_ms;
      lane.whole.summary.length_ms = length * chart.intervals;
      lane.whole.jitter = whole->jitter;
      lane.whole.bursts = whole->bursts;
    }

    // The addresses in the order they first answered; those that never did in the span are not
    // shown (a hop that never answered keeps its name).
    std::vector<std::pair<size_t, size_t>> first;  // first interval answered, series
    for (size_t s = 0; s < hop.series.size(); ++s) {
      const auto it = std::find(answered[s].begin(), answered[s].end(), true);
      if (it != answered[s].end())
        first.emplace_back(static_cast<size_t>(it - answered[s].begin()), s);
    }
    std::stable_sort(first.begin(), first.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, s] : first) {
      const SeriesKey& key = hop.series[s];
      lane.addresses.push_back(key.address);
      lane.names.push_back(key.host.empty() ? key.address : key.host);
    }
    if (first.empty() && !hop.series.empty() && !lane.whole.empty()) {
      lane.addresses.push_back(hop.series.front().address);
      lane.names.push_back(hop.series.front().host);
      first.emplace_back(0, 0);
    }
    // Each shown address's probes in each interval it had any in, and over the span.
    for (size_t a = 0; a < first.size() && !lane.addresses.empty(); ++a) {
      const size_t s = first[a].second;
      RouteCell::AddressProbes span{a};
      for (size_t i = 0; i < count; ++i) {
        RouteCell::AddressProbes p = probes[s][i];
        if (p.sent == 0) continue;
        p.address = a;
        lane.cells[i].by_address.push_back(p);
        span.sent += p.sent;
        span.lost += p.lost;
      }
      if (span.sent != 0) lane.whole.by_address.push_back(span);
    }
    // A change: an address's first answer after another one's, from the one that answered last
    // before it. The watch records its own changes, which are taken as they are (below).
    for (size_t k = 1; k < first.size() && !range.changes_recorded; ++k) {
      const auto [at, s] = first[k];
      if (at == first.front().first) continue;  // both there from the start: a balancer's pair
      size_t last_series = first.front().second;
      size_t last_at = 0;
      for (size_t o = 0; o < hop.series.size(); ++o) {
        if (o == s) continue;
        for (size_t i = at; i-- > 0;) {
          if (!answered[o][i]) continue;
          if (i >= last_at) {
            last_at = i;
            last_series = o;
          }
          break;
        }
      }
      chart.changes.push_back(RouteChangeMark{chart.IntervalStart(static_cast<int>(at)), hop.hop,
                                              hop.series[last_series].address,
                                              hop.series[s].address});
    }
    chart.lanes.push_back(std::move(lane));
  }
  if (range.changes_recorded)
    for (const RouteChange& change : range.changes)
      if (change.time_ms >= chart.from_ms && change.time_ms < chart.to_ms && change.hop >= 1 &&
          static_cast<size_t>(change.hop) <= chart.lanes.size())
        chart.changes.push_back(
            RouteChangeMark{change.time_ms, change.hop, change.old_address, change.new_address});
  std::stable_sort(
      chart.changes.begin(), chart.changes.end(),
      [](const RouteChangeMark& a, const RouteChangeMark& b) { return a.time_ms < b.time_ms; });
  return chart;
}

int RouteIntervalAt(const RouteChart& chart, int64_t time_ms) {
  if (chart.intervals <= 0 || chart.interval_ms <= 0) return -1;
  if (time_ms < chart.first_start_ms) return 0;
  const int64_t index = (time_ms - chart.first_start_ms) / chart.interval_ms;
  return static_cast<int>(std::min<int64_t>(index, chart.intervals - 1));
}

int StepRouteInterval(const RouteChart& chart, int index, int steps) {
  if (chart.intervals <= 0) return -1;
  const int64_t to = static_cast<int64_t>(index) + steps;
  return static_cast<int>(std::clamp<int64_t>(to, 0, chart.intervals - 1));
}

int LaneLayout::LaneAt(int y, int lanes) const {
  if (lane_height <= 0 || y < 0) return -1;
  const int lane = y / lane_height;
  return lane < lanes ? lane : -1;
}

LaneLayout LayOutLanes(int lanes, int height, int min_lane_height, int max_lane_height) {
  LaneLayout layout;
  if (lanes <= 0) return layout;
  const int most = std::max(min_lane_height, max_lane_height);
  layout.lane_height = std::clamp(height / lanes, min_lane_height, most);
  layout.total_height = layout.lane_height * lanes;
  layout.scrolls = layout.total_height > height;
  return layout;
}

}  // namespace zl
