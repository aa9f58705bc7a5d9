#include "core/jitter.h"

namespace zl {
namespace {

uint64_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Merge with a stretch of one probe, spelt out: the polling engine adds each poll.
void Jitter::Add(std::optional<uint32_t> rtt_us) {
  if (probes == 0) {
    first_us = rtt_us;
  } else if (last_us && rtt_us) {
    sum_us += Distance(*last_us, *rtt_us);
    ++pairs;
  }
  last_us = rtt_us;
  ++probes;
}

void Jitter::Merge(const Jitter& next) {
  if (next.probes == 0) return;
  if (probes == 0) {
    *this = next;
    return;
  }
  // The pair across the seam counts only when both of its probes were answered.
  if (last_us && next.first_us) {
    sum_us += Distance(*last_us, *next.first_us);
    ++pairs;
  }
  sum_us += next.sum_us;
  pairs += next.pairs;
  probes += next.probes;
  last_us = next.last_us;
}

std::optional<double> Jitter::MeanUs() const {
  if (pairs == 0) return std::nullopt;
  return static_cast<double>(sum_us) / static_cast<double>(pairs);
}

std::optional<uint32_t> Jitter::RoundedMeanUs() const {
  if (pairs == 0) return std::nullopt;
  return static_cast<uint32_t>((sum_us + pairs / 2) / pairs);
}

Jitter MergeJitter(const Jitter& a, const Jitter& b) {
  Jitter merged = a;
  merged.Merge(b);
  return merged;
}

}  // namespace zl
