/*
 * Keeps the running figures of one series of probes. Each probe goes through SeriesTally::Add into
 * the loss counts, the jitter, the histogram and a queue of the last minute. Figures since the
 * start are read from the first three, with a median as near as its bucket; figures within a span
 * are worked out anew from the queue, with an exact median. Probes must come in time order, since
 * old ones are dropped from the front.
 */
#include "watch/series_tally.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace zl {
namespace {

constexpr uint32_t kExactBelow = 64;  // 6 bits of mantissa per power of two

uint32_t JitterOf(const Jitter& jitter) {
  auto mean = jitter.MeanUs();
  return mean ? static_cast<uint32_t>(std::lround(*mean)) : 0;
}

}  // namespace

// 1000 has exponent 9, so shift is 3, 1000 >> 3 is 125, the mantissa 61 and the bucket 64 + 192 +
// 61 = 317. MiddleOf turns 317 back into 1000 plus half the width of 8, 1004.
uint32_t RttHistogram::BucketOf(uint32_t rtt_us) {
  if (rtt_us < kExactBelow) return rtt_us;
  const int exponent = std::bit_width(rtt_us) - 1;  // 6 and up
  const int shift = exponent - 6;
  const uint32_t mantissa = (rtt_us >> shift) - kExactBelow;  // 0..63
  return kExactBelow + static_cast<uint32_t>(shift) * kExactBelow + mantissa;
}

uint32_t RttHistogram::MiddleOf(uint32_t bucket) {
  if (bucket < kExactBelow) return bucket;
  const uint32_t shift = (bucket - kExactBelow) / kExactBelow;
  const uint64_t mantissa = kExactBelow + (bucket - kExactBelow) % kExactBelow;
  const uint64_t low = mantissa << shift;
  const uint64_t width = uint64_t{1} << shift;
  return static_cast<uint32_t>(std::min<uint64_t>(low + width / 2, UINT32_MAX));
}

void RttHistogram::Add(uint32_t rtt_us) {
  ++buckets_[BucketOf(rtt_us)];
  ++count_;
}

uint32_t RttHistogram::Median() const {
  if (count_ == 0) return 0;
  // Four round trips give index 1, the second smallest. Walking the map meets them in ascending
  // order, because a larger round trip never has a lower bucket.
  const uint64_t wanted = (count_ - 1) / 2;  // index of the lower middle
  uint64_t seen = 0;
  for (const auto& [bucket, n] : buckets_) {
    seen += n;
    if (seen > wanted) return MiddleOf(bucket);
  }
  return 0;
}

void SeriesTally::Add(int64_t at_ms, std::optional<uint32_t> rtt_us) {
  ++loss_.sent;
  if (gap_pending_) {
    // The chain of the jitter starts again after the gap.
    jitter_.Add(std::nullopt);
    --jitter_.probes;
  }
  jitter_.Add(rtt_us);
  if (rtt_us) {
    histogram_.Add(*rtt_us);
    last_ = rtt_us;
    // best_ starts at 0, which no minimum could leave, so the first answer sets it. The histogram
    // must have counted the answer by now.
    best_ = histogram_.count() == 1 ? *rtt_us : std::min(best_, *rtt_us);
    worst_ = std::max(worst_, *rtt_us);
  } else {
    ++loss_.lost;
  }
  recent_.push_back({at_ms, rtt_us, gap_pending_});
  gap_pending_ = false;
  Prune(at_ms);
}

void SeriesTally::Gap() { gap_pending_ = true; }

void SeriesTally::Prune(int64_t now_ms) {
  while (!recent_.empty() && recent_.front().at_ms <= now_ms - kWatchMinuteMs) recent_.pop_front();
}

LossFigures SeriesTally::LossWithin(int64_t now_ms, int64_t span_ms) const {
  LossFigures loss;
  for (const Recent& r : recent_) {
    // The span leaves out its far edge: at 100000 with a span of 60000, a probe at 40000 is out
    // and one at 40001 in.
    if (r.at_ms <= now_ms - span_ms) continue;
    ++loss.sent;
    if (!r.rtt_us) ++loss.lost;
  }
  return loss;
}

RttFigures SeriesTally::Rtt() const {
  RttFigures figures;
  figures.answered = static_cast<uint32_t>(histogram_.count());
  figures.last_us = last_.value_or(0);
  figures.median_us = histogram_.Median();
  figures.best_us = best_;
  figures.worst_us = worst_;
  figures.jitter_us = JitterOf(jitter_);
  return figures;
}

RttFigures SeriesTally::RttWithin(int64_t now_ms, int64_t span_ms) const {
  RttFigures figures;
  std::vector<uint32_t> answered;
  Jitter jitter;
  for (const Recent& r : recent_) {
    if (r.at_ms <= now_ms - span_ms) continue;
    // The first probe in the span has no chain before it to break.
    if (r.after_gap && jitter.probes != 0) {
      jitter.Add(std::nullopt);
      --jitter.probes;
    }
    jitter.Add(r.rtt_us);
    if (r.rtt_us) answered.push_back(*r.rtt_us);
  }
  if (answered.empty()) return figures;
  figures.answered = static_cast<uint32_t>(answered.size());
  // Taken before nth_element below reorders the vector.
  figures.last_us = answered.back();
  figures.best_us = *std::min_element(answered.begin(), answered.end());
  figures.worst_us = *std::max_element(answered.begin(), answered.end());
  auto middle = answered.begin() + static_cast<ptrdiff_t>((answered.size() - 1) / 2);
  std::nth_element(answered.begin(), middle, answered.end());
  figures.median_us = *middle;
  figures.jitter_us = JitterOf(jitter);
  return figures;
}

std::optional<uint32_t> SeriesTally::MedianWithin(int64_t now_ms, int64_t span_ms) const {
  RttFigures figures = RttWithin(now_ms, span_ms);
  if (figures.answered == 0) return std::nullopt;
  return figures.median_us;
}

}  // namespace zl
