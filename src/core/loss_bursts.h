// Bursts of loss in a series of probes: the longest run of consecutive lost probes, and how many
// runs of two or more there were. Besides those it keeps the runs at its two ends, so that the
// figures of two adjacent stretches of time merge into exactly those of the whole: a run that
// goes on across the seam is one run, and a stretch lost from end to end carries a run through.
#pragma once

#include <cstdint>

namespace zl {

struct LossBursts {
  // A run of this many lost probes or more is a burst; a single lost probe is not.
  static constexpr uint64_t kBurstLength = 2;

  uint64_t probes = 0;    // every probe added, lost or not
  uint64_t leading = 0;   // lost probes at the start before the first answer (probes: all lost)
  uint64_t trailing = 0;  // lost probes at the end after the last answer (probes: all lost)
  uint64_t longest = 0;   // the longest run of lost probes
  uint64_t bursts = 0;    // runs of kBurstLength or more, those at the ends included

  void Add(bool lost);
  // Appends what came right after this stretch of time.
  void Merge(const LossBursts& next);
  bool all_lost() const { return probes != 0 && leading == probes; }
  bool operator==(const LossBursts&) const = default;
};

// The figures of a then b, b beginning where a ends.
LossBursts MergeLossBursts(const LossBursts& a, const LossBursts& b);

}  // namespace zl
