// What the route view and the support report's lanes say of each interval of a route's chart:
// the hop where loss begins (the first whose loss carries on to every hop after it and to the
// server, watch/where_it_begins.h), and the hops whose loss or delay goes no further than
// themselves: a router that rate-limits (or is slow with) its own answers while it forwards the
// game's packets well. Those are drawn greyed and named so, that a player is not sent chasing
// them. Plain values, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "record/route_chart.h"
#include "watch/where_it_begins.h"

namespace zl {

// The colours both draw them in, as 0xRRGGBB: the greyed loss or delay of one hop alone, and
// where loss begins.
inline constexpr uint32_t kRouteGreyedRgb = 0xA8A8A8;
inline constexpr uint32_t kRouteBeginsRgb = 0xC00000;

// What one hop shows in one interval.
enum class HopVerdict : uint8_t {
  kPlain,        // nothing to say
  kLossBegins,   // loss begins here
  kLossCarried,  // loses what a hop before it lost
  kRateLimited,  // loses alone: its answers are rate-limited
  kDelayBegins,  // delay begins here
  kSlowAnswers,  // delay alone: slow to answer itself, not slow to forward
};

// The verdicts of one interval (or the whole span), a hop's at its lane's index.
struct RouteMarks {
  int loss_begins_hop = 0;        // 0: nowhere
  int delay_begins_hop = 0;       // 0: nowhere
  std::vector<HopVerdict> loss;   // per lane: kPlain, kLossBegins, kLossCarried or kRateLimited
  std::vector<HopVerdict> delay;  // per lane: kPlain, kDelayBegins or kSlowAnswers
};

// Each lane's figures in interval `index` (-1: over the whole span), as where_it_begins takes them.
std::vector<HopSpanFigures> RouteSpanFigures(const RouteChart& chart, int index);

RouteMarks MarkRoute(const std::vector<HopSpanFigures>& hops);

// MarkRoute of every interval, then of the whole span.
struct RouteChartMarks {
  std::vector<RouteMarks> intervals;
  RouteMarks whole;
};
RouteChartMarks MarkRouteChart(const RouteChart& chart);

// Whether a lane's loss in an interval is drawn greyed, as a router's own: the interval says so,
// or it lost too little to say anything itself while the whole span says so (a router that
// answers one probe in three loses one of the three probes of a short interval).
bool LossGreyed(const RouteChartMarks& marks, size_t interval, size_t lane);

// Of a hop's addresses in a cell (RouteCell::by_address), the one that lost the most probes there
// (the later one of two that lost as much): where a hop that changed address had its loss. Its
// index in RouteLane::addresses; nullopt where the cell lost nothing.
std::optional<size_t> LostAtAddress(const RouteCell& cell);

}  // namespace zl
