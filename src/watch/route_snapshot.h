// The route as a watch knows it at one moment: each hop's figures (per answering address, as a
// load-balanced hop keeps each one apart), the hop's state, where loss and delay begin, and the
// watch's own state. Plain values: the watch's thread makes one, an observer copies it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ip_address.h"
#include "probe/rating_scale.h"
#include "watch/watch_status.h"

namespace zl {

// Round trips of a set of answered probes, in microseconds (0 where there is none yet).
struct RttFigures {
  uint32_t answered = 0;
  uint32_t last_us = 0;
  uint32_t median_us = 0;
  uint32_t best_us = 0;
  uint32_t worst_us = 0;
  // The mean absolute difference between consecutive answered probes; a lost probe breaks the
  // chain, so the pair across it is not counted.
  uint32_t jitter_us = 0;
};

// An address that has answered at a hop.
struct HopAddress {
  IpAddress address;
  std::string name;  // its reverse name; empty when not looked up or none found
  RttFigures rtt;    // of the probes this address answered
  int64_t last_seen_ms = 0;
};

// Sent and lost over a span.
struct LossFigures {
  uint32_t sent = 0;
  uint32_t lost = 0;
  // lost / sent in percent; 0 when nothing was sent.
  double loss_percent() const { return sent == 0 ? 0.0 : 100.0 * lost / sent; }
};

struct HopFigures {
  int hop = 0;  // 1 and up
  HopStatus status = HopStatus::kWaiting;
  std::vector<HopAddress> addresses;  // in the order they first answered
  size_t current = 0;  // index into addresses of the last one to answer (when there is one)
  LossFigures since_start;
  LossFigures last_minute;
  RttFigures rtt;  // all this hop's answers, whoever sent them
  RttFigures rtt_last_minute;
  // The rating scale's 0..6 of the last minute's median round trip; kRatingNoAnswer (7) when
  // nothing answered in the last minute.
  int rating_last_minute = kRatingNoAnswer;
};

struct RouteSnapshot {
  WatchStatus status = WatchStatus::kStarting;
  std::string host;        // as the user gave it
  IpAddress destination;   // what it resolved to (unspecified until then)
  int64_t started_ms = 0;  // UTC ms
  int64_t time_ms = 0;     // when the snapshot was made (UTC ms)
  uint64_t rounds = 0;     // rounds finished
  // The route's length as found so far: the server's hop, or the hops probed when it has not
  // answered yet (at most MaxHops).
  int route_length = 0;
  bool reached = false;          // the server has answered at route_length
  std::vector<HopFigures> hops;  // hop 1 first, route_length of them
  // Where loss and delay begin over the last minute: the first hop whose loss (delay) carries on
  // to every hop after it and the server; 0 for none.
  int loss_begins_hop = 0;
  int delay_begins_hop = 0;
};

}  // namespace zl
