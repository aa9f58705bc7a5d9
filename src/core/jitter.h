// Jitter of a series of probes: the mean absolute difference between the round trips of
// consecutive answered probes. A lost probe breaks the chain, so the pair across it does not
// count. Kept as a sum and a count, with the round trips at both ends, so that the figures of two
// adjacent stretches of time merge into exactly those of the whole (the record's summaries,
// their coarser tiers, the route watch's live figures).
#pragma once

#include <cstdint>
#include <optional>

namespace zl {

struct Jitter {
  uint64_t sum_us = 0;  // the absolute differences of the pairs counted, in microseconds
  uint64_t pairs = 0;   // consecutive answered probes
  uint64_t probes = 0;  // every probe added, lost or not; 0: nothing yet (first and last unset)
  // The round trip of the first and of the last probe; nullopt when that probe was lost.
  std::optional<uint32_t> first_us, last_us;

  void Add(std::optional<uint32_t> rtt_us);
  // Appends what came right after this stretch of time.
  void Merge(const Jitter& next);
  // The mean difference in microseconds; nullopt without a pair.
  std::optional<double> MeanUs() const;
  // The same rounded to whole microseconds.
  std::optional<uint32_t> RoundedMeanUs() const;
  bool operator==(const Jitter&) const = default;
};

// The figures of a then b, b beginning where a ends.
Jitter MergeJitter(const Jitter& a, const Jitter& b);

}  // namespace zl
