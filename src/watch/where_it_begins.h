// Where on a route loss (or delay) begins, over a span: the first hop whose loss carries on to
// every hop after it and to the server. Loss at one hop that the hops after it do not share is
// that router rate-limiting its own answers (its answers cost it work, forwarding does not), not
// a fault of the route. Pure functions of the span's figures per hop.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zl {

// One hop's figures over the span.
struct HopSpanFigures {
  int hop = 0;
  uint32_t sent = 0;
  uint32_t lost = 0;
  std::optional<uint32_t> median_us;  // of the answered probes; nullopt when none answered
};

// A hop's loss counts from two lost probes; a hop after it carries it on when it too loses at
// least two and at least half the share the hop lost.
inline constexpr uint32_t kLossMinProbes = 2;
// A hop's delay is its median round trip less that of the last answering hop before it (0 ms for
// the first); it counts from 10 ms, and a hop after it carries it on when its own median is at
// least half that much (and 10 ms) above the same hop before.
inline constexpr uint32_t kDelayMinUs = 10000;

// `hops` in hop order, the last one being the server (or, on a route that does not reach it, the
// last hop probed). Hops that sent nothing in the span are passed over. 0: nowhere.
int WhereLossBegins(const std::vector<HopSpanFigures>& hops);
int WhereDelayBegins(const std::vector<HopSpanFigures>& hops);

// Whether the loss of hops[index] carries on to every hop after it (false when it loses fewer
// than kLossMinProbes): a hop that loses without it is rate-limiting.
bool LossCarriesOn(const std::vector<HopSpanFigures>& hops, size_t index);

}  // namespace zl
