#include "watch/ui/hop_history.h"

#include <algorithm>

#include "watch/watch_clock.h"

namespace zl {

void HopHistory::Add(const RouteRound& round) {
  // Rounds come in the order they were sent: one sent well "before" the last means the clock
  // was set back (as the watch tells a jump). What came before stands on another time line; the
  // charts start again rather than draw it beside the new probes.
  if (!round.probes.empty() && round.probes.front().sent_ms < newest_ms_ - kClockJumpMs) Clear();
  for (const HopProbe& probe : round.probes) {
    hops_[probe.hop].push_back({probe.sent_ms, probe.rtt_us, probe.after_gap});
    newest_ms_ = std::max(newest_ms_, probe.sent_ms);
  }
  const int64_t oldest = newest_ms_ - kSpanMs;
  for (auto& [hop, points] : hops_)
    while (!points.empty() && points.front().sent_ms < oldest) points.pop_front();
}

void HopHistory::Clear() {
  hops_.clear();
  newest_ms_ = 0;
}

const std::deque<HopPoint>& HopHistory::PointsOf(int hop) const {
  static const std::deque<HopPoint> kNone;
  auto it = hops_.find(hop);
  return it == hops_.end() ? kNone : it->second;
}

uint32_t HopHistory::LongestRttUs() const {
  uint32_t longest = 0;
  for (const auto& [hop, points] : hops_)
    for (const HopPoint& p : points)
      if (p.rtt_us) longest = std::max(longest, *p.rtt_us);
  return longest;
}

}  // namespace zl
