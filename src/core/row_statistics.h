// The running figures of a polled row, as numbers: what the polling engine counts with each probe,
// and the figures derived from them. The row's texts are made from them in core/row_cells.h.
#pragma once

#include <cstdint>
#include <optional>

#include "core/jitter.h"
#include "core/loss_bursts.h"

namespace zl {

inline constexpr uint32_t kProbeCountRestart = 32768;

struct RowStatistics {
  uint32_t replies = 0;
  uint32_t probes_sent = 0;
  uint32_t best_ms = 0xFFFFFFFFu;  // of the replies since the row was listed
  uint32_t worst_ms = 0;
  uint32_t rtt_sum_ms = 0;
  // The polls' jitter and bursts of loss since the counts last started; in microseconds.
  Jitter jitter;
  LossBursts bursts;

  void CountProbe();            // one more probe; restarts the counts at 32768
  void AddReply(uint32_t rtt);  // a reply came back after rtt ms
  // How the probe just counted went: its round trip in microseconds, or nullopt when lost.
  void AddOutcome(std::optional<uint32_t> rtt_us);

  int LossPercent() const;
  uint32_t AverageMs() const;  // rtt sum / replies; 0 without replies
  uint32_t PollScore() const;
  // Whether any reply came since the row was listed: best and worst hold one. The counts'
  // restart keeps them.
  bool HasExtremes() const { return best_ms != 0xFFFFFFFFu; }

  friend bool operator==(const RowStatistics&, const RowStatistics&) = default;
};

}  // namespace zl
