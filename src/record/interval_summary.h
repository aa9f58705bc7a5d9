// The summary of one series over one interval (a minute, a quarter of an hour): how many probes,
// how many lost, the spread of the round trips of those that came back, and the jitter and loss
// bursts of the probes in time order. Percentiles are by
// nearest rank: the p-th percentile of n round trips is the ceil(p * n / 100)-th smallest, so
// every figure is a round trip that was measured.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/jitter.h"
#include "core/loss_bursts.h"

namespace zl {

struct IntervalSummary {
  int64_t start_ms = 0;   // the interval's start, a multiple of its length since 1970 (UTC)
  int64_t length_ms = 0;  // 60000 or 900000
  uint32_t count = 0;     // probes
  uint32_t lost = 0;      // of which lost
  // Round trips in microseconds of the replies; nullopt when every probe was lost.
  std::optional<uint32_t> min_us, p10_us, p25_us, p50_us, p75_us, p90_us, max_us;
  // Over the probes in time order; nullopt in a summary made before they were kept (and in one
  // merged with such a summary).
  std::optional<Jitter> jitter = std::nullopt;
  std::optional<LossBursts> bursts = std::nullopt;
  bool operator==(const IntervalSummary&) const = default;
};

// The p-th percentile (0 < p <= 100) of sorted by nearest rank; sorted must not be empty.
uint32_t NearestRankPercentile(const std::vector<uint32_t>& sorted, int p);

// Collects one interval's probes. Memory is bounded: past kMaxKept replies, only every second
// one is kept (and every fourth after the next fill, ...), so the percentiles of a very fast
// series come from an even thinning of its replies; the count, the loss, the minimum and the
// maximum stay exact.
class IntervalAccumulator {
 public:
  static constexpr size_t kMaxKept = 1 << 15;

  void Start(int64_t start_ms, int64_t length_ms);
  void AddReply(uint32_t rtt_us);
  void AddLost();
  bool empty() const { return count_ == 0; }
  int64_t start_ms() const { return start_ms_; }
  int64_t end_ms() const { return start_ms_ + length_ms_; }
  // The summary of what was added; the accumulator keeps it, in another order (call Start for
  // the next interval).
  IntervalSummary Summary();

 private:
  int64_t start_ms_ = 0;
  int64_t length_ms_ = 0;
  uint32_t count_ = 0;
  uint32_t lost_ = 0;
  uint32_t min_ = 0;
  uint32_t max_ = 0;
  uint32_t stride_ = 1;  // keep one reply in stride_
  uint32_t skipped_ = 0;
  std::vector<uint32_t> kept_;
  Jitter jitter_;
  LossBursts bursts_;
};

// A summary of the given probes (round trips; nullopt for a lost one) over one interval.
IntervalSummary SummarizeInterval(int64_t start_ms, int64_t length_ms,
                                  const std::vector<std::optional<uint32_t>>& probes);

// Two summaries of the same interval made apart (two processes, a restart within the interval),
// or of two adjacent intervals (the minutes of a quarter of an hour, in time order), when their
// probes are no longer there to summarize again: counts add up and the extremes are exact, each
// percentile is the count-weighted mean of the two; the jitter and the bursts are b's appended
// to a's, exact for adjacent intervals.
IntervalSummary MergeSummaries(const IntervalSummary& a, const IntervalSummary& b);

}  // namespace zl
