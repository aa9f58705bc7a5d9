#include "watch/ui/hop_history.h"

#include <algorithm>

namespace zl {

void HopHistory::Add(const RouteRound& round) {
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
