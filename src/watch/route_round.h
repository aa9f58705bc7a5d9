// What one round of a route watch found: each hop's probe as it ended, and the route changes
// seen, as plain values an observer may keep (a window's own chart of each hop, say).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ip_address.h"

namespace zl {

// One probe of one hop.
struct HopProbe {
  int hop = 0;                     // the hop limit it was sent with, 1 and up
  int64_t sent_ms = 0;             // when it was sent: milliseconds since 1970, UTC
  IpAddress address;               // who answered (unspecified: nobody)
  std::optional<uint32_t> rtt_us;  // the round trip; nullopt when lost
  uint32_t status = 0;  // the echo status: 0 the server's reply, 11013 a hop's, 11010 lost...
  // The probe came after a gap the watch does not count (a clock jump, the network back): a
  // chart starts a new line here rather than joining it to the probe before.
  bool after_gap = false;
};

// One round: a probe to every hop limit from 1 to the route's length as it was known when the
// round went out. Rounds are handed over in the order they were sent, each once all its probes
// have ended (answered or timed out), so a slow hop of one round never holds up the next.
struct RouteRound {
  uint64_t number = 0;           // 1 for the watch's first round
  int64_t sent_ms = 0;           // when its first probe went out (UTC ms)
  std::vector<HopProbe> probes;  // in hop order
};

// A hop now answered by another address than before, with no earlier answer from the new one
// at that hop (a load balancer's second address is not a change once it has been seen).
struct WatchRouteChange {
  int64_t time_ms = 0;  // when the probe that showed it was sent (UTC ms)
  int hop = 0;
  IpAddress old_address;
  IpAddress new_address;
};

}  // namespace zl
