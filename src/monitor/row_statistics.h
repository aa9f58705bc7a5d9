// The running figures of a polled row, kept in the row's own cells and item data, and the
// figures derived from them.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

inline constexpr uint32_t kProbeCountRestart = 32768;

struct RowStatistics {
  uint32_t replies = 0;
  uint32_t probes_sent = 0;
  uint32_t best_ms = 0xFFFFFFFFu;
  uint32_t worst_ms = 0;
  uint32_t rtt_sum_ms = 0;

  // Reads the figures back from the "Pkts r/s" and "Ping best/worst" cells and the item data;
  // a cell without "/" starts its figures afresh.
  static RowStatistics FromCells(const std::string& packets, const std::string& best_worst,
                                 uint32_t item_data);

  void CountProbe();            // one more probe; restarts the counts at 32768
  void AddReply(uint32_t rtt);  // a reply came back after rtt ms

  int LossPercent() const;
  uint32_t AverageMs() const;  // rtt sum / replies; replies must not be 0
  uint32_t PollScore() const;

  std::string PacketsText() const;    // "%d / %d"
  std::string BestWorstText() const;  // "%dms / %dms"
  std::string LossText() const;       // "%d%%"
};

}  // namespace zl
