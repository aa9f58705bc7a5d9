/*
 * Finds the first hop whose loss or added delay is still seen at the later hops that sent probes.
 * Each search walks the hops in order and tests one candidate at a time against the hops behind
 * it, so the nearest match wins. Later hops are compared with the candidate, not with their
 * neighbour.
 */
#include "watch/where_it_begins.h"

namespace zl {
namespace {

// a.lost / a.sent >= (b.lost / b.sent) / 2, in integers.
bool LosesHalfAsMuch(const HopSpanFigures& later, const HopSpanFigures& first) {
  // Cross-multiplying avoids a rounding division. With 10 of 20 lost first, 5 of 20 later gives
  // 200 >= 200 and passes; 4 of 20 gives 160 and fails.
  return 2ull * later.lost * first.sent >= static_cast<uint64_t>(first.lost) * later.sent;
}

// The median of the last hop before `index` that answered, 0 when there is none (this machine).
uint32_t BaseBefore(const std::vector<HopSpanFigures>& hops, size_t index) {
  // The test comes before the decrement, so index 0 ends the loop without wrapping the unsigned i.
  for (size_t i = index; i-- > 0;) {
    if (hops[i].sent != 0 && hops[i].median_us) return *hops[i].median_us;
  }
  return 0;
}

uint32_t Above(uint32_t value, uint32_t base) { return value > base ? value - base : 0; }

bool DelayCarriesOn(const std::vector<HopSpanFigures>& hops, size_t index) {
  const HopSpanFigures& first = hops[index];
  if (first.sent == 0 || !first.median_us) return false;
  const uint32_t base = BaseBefore(hops, index);
  const uint32_t added = Above(*first.median_us, base);
  if (added < kDelayMinUs) return false;
  for (size_t i = index + 1; i < hops.size(); ++i) {
    const HopSpanFigures& later = hops[i];
    if (later.sent == 0) continue;
    // A silent hop in the middle says nothing of delay; the server must say it.
    if (!later.median_us) {
      if (i + 1 == hops.size()) return false;
      continue;
    }
    // Example: base 5000, first median 45000, so added is 40000. A later median of 25000 adds
    // 20000 and carries on; 24000 adds 19000 and does not.
    const uint32_t later_added = Above(*later.median_us, base);
    if (later_added < kDelayMinUs || 2ull * later_added < added) return false;
  }
  return true;
}

}  // namespace

bool LossCarriesOn(const std::vector<HopSpanFigures>& hops, size_t index) {
  const HopSpanFigures& first = hops[index];
  if (first.sent == 0 || first.lost < kLossMinProbes) return false;
  for (size_t i = index + 1; i < hops.size(); ++i) {
    const HopSpanFigures& later = hops[i];
    if (later.sent == 0) continue;
    if (later.lost < kLossMinProbes || !LosesHalfAsMuch(later, first)) return false;
  }
  // With no later hop that sent probes, the hop's own loss is enough, so loss at the server alone
  // begins there.
  return true;
}

int WhereLossBegins(const std::vector<HopSpanFigures>& hops) {
  for (size_t i = 0; i < hops.size(); ++i) {
    if (LossCarriesOn(hops, i)) return hops[i].hop;
  }
  return 0;
}

int WhereDelayBegins(const std::vector<HopSpanFigures>& hops) {
  for (size_t i = 0; i < hops.size(); ++i) {
    if (DelayCarriesOn(hops, i)) return hops[i].hop;
  }
  return 0;
}

}  // namespace zl
