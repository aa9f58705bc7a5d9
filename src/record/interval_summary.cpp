/*
 * Turns the probes of one interval into counts, extremes, percentiles, jitter and loss bursts, and
 * joins finished summaries. Start clears an accumulator, AddReply and AddLost feed it in time
 * order, and Summary reads it out. Percentiles come from kept_, which may hold only part of the
 * replies; the other figures take in every probe.
 */
#include "record/interval_summary.h"

#include <algorithm>

namespace zl {

uint32_t NearestRankPercentile(const std::vector<uint32_t>& sorted, int p) {
  const size_t n = sorted.size();
  // For n = 5 and p = 50 this is (250 + 99) / 100 = 3, the third smallest.
  size_t rank = (static_cast<size_t>(p) * n + 99) / 100;  // ceil(p * n / 100)
  rank = std::clamp<size_t>(rank, 1, n);
  return sorted[rank - 1];
}

void IntervalAccumulator::Start(int64_t start_ms, int64_t length_ms) {
  start_ms_ = start_ms;
  length_ms_ = length_ms;
  count_ = lost_ = min_ = max_ = 0;
  stride_ = 1;
  skipped_ = 0;
  kept_.clear();
  jitter_ = Jitter{};
  bursts_ = LossBursts{};
}

void IntervalAccumulator::AddReply(uint32_t rtt_us) {
  // True while no reply has come, taken before count_ grows; the zero in min_ would otherwise win
  // every comparison.
  const bool first = count_ == lost_;
  ++count_;
  jitter_.Add(rtt_us);
  bursts_.Add(false);
  min_ = first ? rtt_us : std::min(min_, rtt_us);
  max_ = first ? rtt_us : std::max(max_, rtt_us);
  if (++skipped_ < stride_) return;
  skipped_ = 0;
  if (kept_.size() == kMaxKept) {
    // Keep every second one and from now on take half as many.
    size_t out = 0;
    // Indices 1, 3, ... 32767 stay, 16384 values in their old order; the current reply then joins
    // them.
    for (size_t i = 1; i < kept_.size(); i += 2) kept_[out++] = kept_[i];
    kept_.resize(out);
    stride_ *= 2;
  }
  kept_.push_back(rtt_us);
}

void IntervalAccumulator::AddLost() {
  ++count_;
  ++lost_;
  jitter_.Add(std::nullopt);
  bursts_.Add(true);
}

IntervalSummary IntervalAccumulator::Summary() {
  IntervalSummary s;
  s.start_ms = start_ms_;
  s.length_ms = length_ms_;
  s.count = count_;
  s.lost = lost_;
  s.jitter = jitter_;
  s.bursts = bursts_;
  // The first reply is kept whatever follows, so kept_ is empty only when none came.
  if (!kept_.empty()) {
    // The five ranks picked in rising order, each from what lies at or above the one before,
    // as a sort would place them, without sorting the whole interval.
    const size_t n = kept_.size();
    auto from = kept_.begin();
    auto pick = [&](int p) {
      const size_t rank = std::clamp<size_t>((static_cast<size_t>(p) * n + 99) / 100, 1, n);
      const auto at = kept_.begin() + static_cast<std::ptrdiff_t>(rank - 1);
      // Everything before from is already no larger than *from, so the search can skip it; this
      // holds only while p rises from call to call.
      std::nth_element(from, at, kept_.end());
      from = at;
      return *at;
    };
    // Thinning may have dropped the extremes from kept_, so they are tracked apart.
    s.min_us = min_;
    s.p10_us = pick(10);
    s.p25_us = pick(25);
    s.p50_us = pick(50);
    s.p75_us = pick(75);
    s.p90_us = pick(90);
    s.max_us = max_;
  }
  return s;
}

IntervalSummary SummarizeInterval(int64_t start_ms, int64_t length_ms,
                                  const std::vector<std::optional<uint32_t>>& probes) {
  IntervalAccumulator acc;
  acc.Start(start_ms, length_ms);
  for (const auto& probe : probes) {
    if (probe)
      acc.AddReply(*probe);
    else
      acc.AddLost();
  }
  return acc.Summary();
}

IntervalSummary MergeSummaries(const IntervalSummary& a, const IntervalSummary& b) {
  // The start and length stay a's, even when b is the next interval.
  IntervalSummary m = a;
  m.count = a.count + b.count;
  m.lost = a.lost + b.lost;
  // Weights are replies, not probes, since lost ones have no round trip.
  const uint64_t wa = a.count - a.lost;
  const uint64_t wb = b.count - b.lost;
  auto mix = [&](std::optional<uint32_t> x, std::optional<uint32_t> y) -> std::optional<uint32_t> {
    if (!x) return y;
    if (!y) return x;
    // Half the divisor rounds to nearest: 100 and 201 with one reply each give (301 + 1) / 2 =
    // 151.
    return static_cast<uint32_t>((*x * wa + *y * wb + (wa + wb) / 2) / (wa + wb));
  };
  auto pick = [](std::optional<uint32_t> x, std::optional<uint32_t> y, bool low) {
    if (!x) return y;
    if (!y) return x;
    return std::optional<uint32_t>(low ? std::min(*x, *y) : std::max(*x, *y));
  };
  m.min_us = pick(a.min_us, b.min_us, true);
  m.max_us = pick(a.max_us, b.max_us, false);
  m.p10_us = mix(a.p10_us, b.p10_us);
  m.p25_us = mix(a.p25_us, b.p25_us);
  m.p50_us = mix(a.p50_us, b.p50_us);
  m.p75_us = mix(a.p75_us, b.p75_us);
  m.p90_us = mix(a.p90_us, b.p90_us);
  m.jitter = a.jitter && b.jitter ? std::optional(MergeJitter(*a.jitter, *b.jitter)) : std::nullopt;
  m.bursts =
      a.bursts && b.bursts ? std::optional(MergeLossBursts(*a.bursts, *b.bursts)) : std::nullopt;
  return m;
}

}  // namespace zl
