// The figures at the head of `zephlink --record`: the whole span's probes, loss, median, best and
// worst round trip, jitter and bursts of loss, and per hour of local time the median, the 95th
// percentile and the loss. Made in
// one pass over a range of any length with memory that does not grow with it: round trips are
// counted in buckets (RoundTripHistogram), not kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/jitter.h"
#include "core/loss_bursts.h"
#include "record/interval_summary.h"
#include "record/range_stream.h"

namespace zl {

// Round trips counted by value: exactly below 2048 µs, above in buckets 1/1024 of their value
// wide, so a percentile is within 0.1 % of the round trip it stands for. A percentile is the
// smallest round trip its bucket holds: always one that was measured.
class RoundTripHistogram {
 public:
  void Add(uint32_t rtt_us, uint64_t count = 1);
  // Everything the other one holds, as if each of its round trips were added here too.
  void Add(const RoundTripHistogram& other);
  uint64_t count() const { return total_; }
  // The p-th percentile (0 < p <= 100) by nearest rank, as the smallest round trip of its
  // bucket; nullopt when nothing was added.
  std::optional<uint32_t> Percentile(int p) const;
  void Clear();

 private:
  std::vector<uint64_t> counts_;
  std::vector<uint32_t> lowest_;      // per bucket
  size_t low_ = SIZE_MAX, high_ = 0;  // the buckets in use
  uint64_t total_ = 0;
};

// What a summary says of its round trips, spread over its percentiles as a histogram takes
// them: each reply counted at the percentile nearest its rank (the minimum and maximum at the
// ends), so figures of summarized spans are estimates.
void AddSummaryRoundTrips(const IntervalSummary& summary, RoundTripHistogram* histogram);

struct HourFigures {
  int64_t start_ms = 0;  // the hour's start (UTC) in local time
  int utc_offset_s = 0;  // the local time's offset from UTC then
  uint64_t sent = 0, lost = 0;
  std::optional<uint32_t> median_us, p95_us;
  bool estimated = false;  // summaries only, no probe of it kept
};

struct SpanFigures {
  uint64_t sent = 0, lost = 0;
  std::optional<uint32_t> median_us, best_us, worst_us;
  bool estimated = false;          // some of the span is known from summaries only
  std::vector<HourFigures> hours;  // hours with probes, in time order
  // Each row's (series') own, added up: the jitter is the mean over every row's pairs of
  // consecutive replies, the bursts are every row's, the longest the longest of any. nullopt
  // where a summary of the span was made before the record kept them.
  std::optional<Jitter> jitter;
  std::optional<LossBursts> bursts;
  // The jitter's mean in microseconds, rounded; nullopt without a pair (or not known).
  std::optional<uint32_t> JitterUs() const;
};

// The figures of a range's samples and summaries; nullopt when the record could not be read
// (the stream says why). Reads both from their start. `counted`, when given, names the series
// (by their index in the range) whose rows count; the others' are passed over.
std::optional<SpanFigures> ComputeSpanFigures(RangeStream& range,
                                              const std::vector<bool>* counted = nullptr);

}  // namespace zl
