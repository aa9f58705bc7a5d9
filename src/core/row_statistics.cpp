/*
 * Keeps a polled row's counters and derives loss, average and score from them. CountProbe must
 * come before the probe's AddReply and AddOutcome, because its restart clears what those add.
 */
#include "core/row_statistics.h"

#include <algorithm>

namespace zl {

void RowStatistics::CountProbe() {
  if (++probes_sent == kProbeCountRestart) {
    // The probe that reaches the limit is the first of the new counts, so this is 1 and not 0.
    probes_sent = 1;
    replies = 0;
    rtt_sum_ms = 0;
    jitter = {};
    bursts = {};
  }
}

void RowStatistics::AddReply(uint32_t rtt) {
  ++replies;
  rtt_sum_ms += rtt;
  best_ms = std::min(best_ms, rtt);
  worst_ms = std::max(worst_ms, rtt);
}

void RowStatistics::AddOutcome(std::optional<uint32_t> rtt_us) {
  jitter.Add(rtt_us);
  bursts.Add(!rtt_us);
}

int RowStatistics::LossPercent() const {
  // The cast to int drops the fraction: 2 replies to 3 probes give 33.
  double loss = (1.0 - static_cast<double>(replies) / static_cast<double>(probes_sent)) * 100.0;
  return static_cast<int>(loss);
}

uint32_t RowStatistics::AverageMs() const { return replies ? rtt_sum_ms / replies : 0; }

uint32_t RowStatistics::PollScore() const {
  if (rtt_sum_ms == 0 || replies == 0) return 0;
  // The loss fraction is held in single precision: 99 of 100 gives 9, not 10.
  float fraction = static_cast<float>(1.0 - static_cast<double>(replies) / probes_sent);
  // Loss in thousandths plus the average: 3 replies to 4 probes with a sum of 60 ms score 250 + 20
  // = 270.
  return static_cast<uint32_t>(static_cast<double>(fraction) * 1000.0) + rtt_sum_ms / replies;
}

}  // namespace zl
