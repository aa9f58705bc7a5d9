#include "core/loss_bursts.h"

#include <algorithm>

namespace zl {

// Merge with a stretch of one probe, spelt out: the polling engine adds each poll.
void LossBursts::Add(bool lost) {
  const bool lost_so_far = leading == probes;  // every probe so far (or none yet)
  ++probes;
  if (!lost) {
    trailing = 0;
    return;
  }
  if (lost_so_far) ++leading;
  longest = std::max(longest, ++trailing);
  if (trailing == kBurstLength) ++bursts;  // a run counts once, as it becomes a burst
}

void LossBursts::Merge(const LossBursts& next) {
  if (next.probes == 0) return;
  if (probes == 0) {
    *this = next;
    return;
  }
  // The run that ends this stretch and the one that starts the next are one run.
  const uint64_t seam = trailing + next.leading;
  bursts += next.bursts;
  if (trailing >= kBurstLength) --bursts;
  if (next.leading >= kBurstLength) --bursts;
  if (seam >= kBurstLength) ++bursts;
  longest = std::max({longest, next.longest, seam});
  const bool was_all_lost = all_lost();
  if (was_all_lost) leading = probes + next.leading;
  trailing = next.all_lost() ? trailing + next.probes : next.trailing;
  probes += next.probes;
}

LossBursts MergeLossBursts(const LossBursts& a, const LossBursts& b) {
  LossBursts merged = a;
  merged.Merge(b);
  return merged;
}

}  // namespace zl
