/*
 * Judges a route's hops from their sent, lost and median figures, once for each interval and once
 * for the whole span. RouteSpanFigures takes the figures out of the chart, MarkRoute gives each
 * hop one verdict for loss and one for delay, and MarkRouteChart gathers the results. LossGreyed
 * then reads an interval's verdict together with the whole span's. Lanes, figures and verdicts
 * share one index throughout.
 */
#include "evidence/route_marks.h"

namespace zl {
namespace {

// The median of the last hop before `index` that answered; 0 (this machine) when none did.
uint32_t BaseBefore(const std::vector<HopSpanFigures>& hops, size_t index) {
  // Walks backwards past silent hops; testing before the decrement lets the unsigned index stop at
  // 0.
  for (size_t i = index; i-- > 0;)
    if (hops[i].sent != 0 && hops[i].median_us) return *hops[i].median_us;
  return 0;
}

uint32_t Above(uint32_t value, uint32_t base) { return value > base ? value - base : 0; }

// A hop whose own answers are kDelayMinUs or more slower than the hop before it, while the next
// hop that answers is back below half of that: the delay is in how it answers, not on the way.
bool DelayAlone(const std::vector<HopSpanFigures>& hops, size_t index) {
  const HopSpanFigures& hop = hops[index];
  if (hop.sent == 0 || !hop.median_us) return false;
  const uint32_t base = BaseBefore(hops, index);
  const uint32_t added = Above(*hop.median_us, base);
  if (added < kDelayMinUs) return false;
  for (size_t i = index + 1; i < hops.size(); ++i) {
    if (hops[i].sent == 0 || !hops[i].median_us) continue;
    // The first later hop that answers decides alone. With 10 ms before and 50 ms here, 40 ms are
    // added: a next hop at 25 ms keeps 15, and twice that is under 40, so the delay is this hop's
    // own; at 35 ms it is not. 2ull keeps the doubling from overflowing 32 bits.
    return 2ull * Above(*hops[i].median_us, base) < added;
  }
  return false;  // the last to answer: nothing after it says otherwise
}

}  // namespace

std::vector<HopSpanFigures> RouteSpanFigures(const RouteChart& chart, int index) {
  std::vector<HopSpanFigures> hops;
  hops.reserve(chart.lanes.size());
  for (const RouteLane& lane : chart.lanes) {
    const RouteCell& cell = index < 0 ? lane.whole : lane.cells[static_cast<size_t>(index)];
    hops.push_back(
        HopSpanFigures{lane.hop, cell.summary.count, cell.summary.lost, cell.summary.p50_us});
  }
  return hops;
}

RouteMarks MarkRoute(const std::vector<HopSpanFigures>& hops) {
  RouteMarks marks;
  marks.loss_begins_hop = WhereLossBegins(hops);
  marks.delay_begins_hop = WhereDelayBegins(hops);
  marks.loss.assign(hops.size(), HopVerdict::kPlain);
  marks.delay.assign(hops.size(), HopVerdict::kPlain);
  bool begun = false;
  for (size_t i = 0; i < hops.size(); ++i) {
    const HopSpanFigures& hop = hops[i];
    if (marks.loss_begins_hop != 0 && hop.hop == marks.loss_begins_hop) {
      marks.loss[i] = HopVerdict::kLossBegins;
      begun = true;
    } else if (hop.sent != 0 && hop.lost != 0 && begun) {
      // Past the hop where loss begins, any loss counts as carried, so this comes before the
      // rate-limit test.
      marks.loss[i] = HopVerdict::kLossCarried;
    } else if (hop.sent != 0 && hop.lost >= kLossMinProbes && !LossCarriesOn(hops, i)) {
      // Asks for at least kLossMinProbes lost probes; with fewer, the hop stays kPlain, which
      // LossGreyed may still settle from the whole span.
      marks.loss[i] = HopVerdict::kRateLimited;
    }
    // Delay is judged apart from loss, so a hop can carry a verdict of each kind.
    if (marks.delay_begins_hop != 0 && hop.hop == marks.delay_begins_hop)
      marks.delay[i] = HopVerdict::kDelayBegins;
    else if (DelayAlone(hops, i))
      marks.delay[i] = HopVerdict::kSlowAnswers;
  }
  return marks;
}

RouteChartMarks MarkRouteChart(const RouteChart& chart) {
  RouteChartMarks marks;
  marks.intervals.reserve(static_cast<size_t>(chart.intervals));
  for (int i = 0; i < chart.intervals; ++i)
    marks.intervals.push_back(MarkRoute(RouteSpanFigures(chart, i)));
  marks.whole = MarkRoute(RouteSpanFigures(chart, -1));
  return marks;
}

bool LossGreyed(const RouteChartMarks& marks, size_t interval, size_t lane) {
  if (interval >= marks.intervals.size() || lane >= marks.intervals[interval].loss.size())
    return false;
  const HopVerdict here = marks.intervals[interval].loss[lane];
  // The whole span is asked only when the interval says kPlain; a hop where loss begins or is
  // carried in this interval is not greyed.
  return here == HopVerdict::kRateLimited ||
         (here == HopVerdict::kPlain && lane < marks.whole.loss.size() &&
          marks.whole.loss[lane] == HopVerdict::kRateLimited);
}

std::optional<size_t> LostAtAddress(const RouteCell& cell) {
  std::optional<size_t> most;
  uint32_t most_lost = 0;
  for (const RouteCell::AddressProbes& p : cell.by_address)
    if (p.lost != 0 && p.lost >= most_lost) {
      most = p.address;
      most_lost = p.lost;
    }
  return most;
}

}  // namespace zl
