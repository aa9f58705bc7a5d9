// The running figures of one series of probes (a hop, or one address that answers at a hop):
// since the start and over the last minute. Bounded whatever the watch's length: the median
// since the start comes from a histogram of round trips (exact below 64 µs, then within 1/64 of
// the value), the last minute's figures from its own probes, of which a minute holds at most
// 60 s / 0.2 s per hop.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "core/jitter.h"
#include "watch/route_snapshot.h"

namespace zl {

inline constexpr int64_t kWatchMinuteMs = 60000;

// Round trips counted into buckets of at most 1/64 of their value.
class RttHistogram {
 public:
  void Add(uint32_t rtt_us);
  // The median (the lower middle one of an even count) as its bucket's middle; 0 when empty.
  uint32_t Median() const;
  uint64_t count() const { return count_; }
  // Buckets in use: at most about 1700, whatever the count.
  size_t buckets() const { return buckets_.size(); }

  static uint32_t BucketOf(uint32_t rtt_us);
  static uint32_t MiddleOf(uint32_t bucket);

 private:
  std::map<uint32_t, uint64_t> buckets_;
  uint64_t count_ = 0;
};

class SeriesTally {
 public:
  // A probe that ended; at_ms on the watch's steady clock (for the minute), rtt nullopt: lost.
  void Add(int64_t at_ms, std::optional<uint32_t> rtt_us);
  // A stretch the watch did not measure (a clock jump, the network away): the jitter's chain
  // breaks there, as at a lost probe, and nothing is counted for it.
  void Gap();

  LossFigures Loss() const { return loss_; }
  LossFigures LossWithin(int64_t now_ms, int64_t span_ms) const;
  RttFigures Rtt() const;
  RttFigures RttWithin(int64_t now_ms, int64_t span_ms) const;
  // Answered probes within the span, for the median of where delay begins.
  std::optional<uint32_t> MedianWithin(int64_t now_ms, int64_t span_ms) const;
  std::optional<uint32_t> last_rtt_us() const { return last_; }
  bool any_answer() const { return histogram_.count() != 0; }

 private:
  struct Recent {
    int64_t at_ms;
    std::optional<uint32_t> rtt_us;
    bool after_gap;
  };
  void Prune(int64_t now_ms);

  LossFigures loss_;
  RttHistogram histogram_;
  Jitter jitter_;
  std::optional<uint32_t> last_;
  uint32_t best_ = 0, worst_ = 0;
  bool gap_pending_ = false;
  std::deque<Recent> recent_;  // the last minute's probes, oldest first
};

}  // namespace zl
