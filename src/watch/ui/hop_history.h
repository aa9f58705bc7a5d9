// Each hop's probes of the last ten minutes, as the route's live view draws them beside the
// hop's row: kept from the rounds the watch hands over, the oldest let go as new ones come, all
// let go when the clock is set back.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "watch/route_round.h"

namespace zl {

struct HopPoint {
  int64_t sent_ms = 0;
  std::optional<uint32_t> rtt_us;  // none: lost
  bool after_gap = false;          // a new line starts here
};

class HopHistory {
 public:
  static constexpr int64_t kSpanMs = 10 * 60 * 1000;

  void Add(const RouteRound& round);
  void Clear();
  // The hop's points, oldest first; empty for a hop never probed.
  const std::deque<HopPoint>& PointsOf(int hop) const;
  // The newest probe's time, the right edge of every hop's chart.
  int64_t newest_ms() const { return newest_ms_; }
  // The longest round trip any hop had in the span: one scale for every chart, so that the
  // hop where the delay grows stands out.
  uint32_t LongestRttUs() const;

 private:
  std::map<int, std::deque<HopPoint>> hops_;
  int64_t newest_ms_ = 0;
};

}  // namespace zl
