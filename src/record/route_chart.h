// A route's span of the record shaped for the route view: one lane per hop, all cut into the
// same intervals, each hop's figures per interval (probes, loss, the spread of its round trips,
// jitter and loss bursts, merged from raw probes and summaries alike), the addresses each hop
// answered from, and where a hop's address changed. Besides it, how the lanes share the height
// there is, and which interval a time falls in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/jitter.h"
#include "core/loss_bursts.h"
#include "record/interval_summary.h"
#include "record/route_query.h"

namespace zl {

// One hop over one interval (or the whole span).
struct RouteCell {
  IntervalSummary summary;  // count 0: no probe of the hop there
  // Over its probes in time order (the summary's own); nullopt where a summary made before the
  // record kept them is part of it.
  std::optional<Jitter> jitter;
  std::optional<LossBursts> bursts;
  // The lane's addresses that had probes here (their index in RouteLane::addresses, in that
  // order), each with its own probes and losses: a hop that changed address within it has both.
  struct AddressProbes {
    size_t address = 0;
    uint32_t sent = 0, lost = 0;
    bool operator==(const AddressProbes&) const = default;
  };
  std::vector<AddressProbes> by_address;
  bool empty() const { return summary.count == 0; }
};

struct RouteLane {
  int hop = 0;
  // Every address the hop answered from in the span, and its name (the row's host name; the
  // address again where it has none), in the order they first answered.
  std::vector<std::string> addresses;
  std::vector<std::string> names;
  std::vector<RouteCell> cells;  // one for each of the chart's intervals
  RouteCell whole;               // the whole span
};

// A hop answered from a new address: as the watch recorded it, or for polled rows one it had not
// answered from before in the span, while another one had.
struct RouteChangeMark {
  int64_t time_ms = 0;  // when the watch saw it; the start of the interval it was first seen in
  int hop = 0;
  std::string old_address;  // the address that answered last before it (empty: none)
  std::string new_address;
  bool operator==(const RouteChangeMark&) const = default;
};

struct RouteChart {
  int64_t from_ms = 0, to_ms = 0;        // the span, to_ms exclusive
  int64_t interval_ms = 0;               // every interval's length
  int64_t first_start_ms = 0;            // the first interval's start (a multiple of interval_ms)
  int intervals = 0;                     // how many intervals the span is cut into
  std::vector<RouteLane> lanes;          // hop 1 first
  std::vector<RouteChangeMark> changes;  // in time order
  std::vector<TimeSpan> gaps;            // nothing ran, cut to the span
  int64_t IntervalStart(int index) const { return first_start_ms + index * interval_ms; }
  bool empty() const;
};

// Shapes the route's range into at most about max_intervals intervals of a round length
// (ChartIntervalFor), no finer than its summaries.
RouteChart BuildRouteChart(const RouteRange& range, int max_intervals);

// The interval time_ms falls in, clamped to the chart's (-1 for a chart of none).
int RouteIntervalAt(const RouteChart& chart, int64_t time_ms);
// The interval `steps` intervals after (before, when negative) `index`, kept in the chart.
int StepRouteInterval(const RouteChart& chart, int index, int steps);

// How the lanes share a height: every lane as tall as the height allows, between the smallest
// that still shows a lane (its address, its line) and the tallest worth giving one.
struct LaneLayout {
  int lane_height = 0;
  int total_height = 0;  // of all the lanes
  bool scrolls = false;  // even at the smallest they do not fit
  // The lane at y (0 the top of the first), -1 outside them.
  int LaneAt(int y, int lanes) const;
};
LaneLayout LayOutLanes(int lanes, int height, int min_lane_height, int max_lane_height);

}  // namespace zl
