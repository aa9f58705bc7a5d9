// The result list's eight columns, in their order on the screen and in every export.
#pragma once

namespace zl {

enum ResultColumn : int {
  kColHostName = 0,  // "Host Name": the host's name, or "* Unknown Host *"
  kColAddress,       // "IP Address"
  kColHop,           // "Hop": a trace's time-to-live; empty for a ping's row
  kColPingTime,      // "Ping Time": the last round trip
  kColPingAvg,       // "Ping Avg"
  kColLoss,          // "% Loss"
  kColPackets,       // "Pkts r/s": replies / probes sent
  kColBestWorst,     // "Ping best/worst"
};
inline constexpr int kResultColumns = 8;

}  // namespace zl
