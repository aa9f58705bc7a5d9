// A day of a traced route toward Iron Coast, for the pictures of the Route view: twelve hops (or
// `hops`, the server the last) polled every 10 s up to `now_ms`. Hop 4 loses a third of its own
// answers all day and no hop after it shares that (a router that rate-limits them); hop 6 moved to
// another address twelve hours ago; hop 10 is a balancer's pair of addresses; for two evening hours
// the loss begins at hop 8 and carries on to the server, and the round trips from hop 8 on rise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/record_store.h"
#include "record/record_tiers.h"

namespace zl::test {

inline constexpr char kRouteEntry[] = "Iron Coast (ironcoast.morvane.example)";
inline constexpr char kRouteTarget[] = "ironcoast.morvane.example";

inline void WriteRouteDay(const std::string& path, int64_t now_ms, int hops = 12) {
  RecordStore store(path);
  store.Open(now_ms - kDayMs);
  std::vector<RecordEvent> events;
  events.push_back(PollingMark{now_ms - kDayMs, true});
  uint32_t n = 0;
  for (int64_t t = now_ms - kDayMs; t < now_ms - 1000; t += 10'000, ++n) {
    const int64_t ago = now_ms - t;
    const bool evening = ago > 4 * kHourMs && ago < 6 * kHourMs;
    for (int hop = 1; hop <= hops; ++hop) {
      RecordSample s;
      s.time_ms = t;
      s.hop = hop;
      s.entry = kRouteEntry;
      s.target = kRouteTarget;
      std::string address =
          hop <= 25 ? "198.51.100." + std::to_string(10 * hop) : "203.0.113." + std::to_string(hop);
      std::string name = "ae" + std::to_string(hop) + ".core.example";
      if (hop == 1) {
        address = "192.0.2.1";
        name = "gateway.home.example";
      } else if (hop == 6 && ago < 12 * kHourMs) {
        address = "198.51.100.61";
        name = "ae6-b.core.example";
      } else if (hop == 10 && n % 2 == 1) {
        address = "198.51.100.101";
        name = "lb10-b.core.example";
      } else if (hop == hops) {
        address = "203.0.113.40";
        name = kRouteTarget;
      }
      s.address = address;
      s.host = name;
      const bool lost = (hop == 4 && n % 3 == 0) || (evening && hop >= 8 && (n + hop) % 9 == 0) ||
                        (hop >= 8 && n % 997 == 0);
      if (lost) {
        s.status = 11010;
      } else {
        uint32_t rtt = 800 + 2'400 * static_cast<uint32_t>(hop) + (n * 7919 + hop * 131) % 1'500;
        if (hop >= 7) rtt += 9'000;  // the sea cable
        if (evening && hop >= 8) rtt += 25'000 + (n * 104729) % 15'000;
        s.rtt_us = rtt;
      }
      events.push_back(std::move(s));
    }
  }
  store.Write(events, now_ms - 1000);
  store.Close(now_ms - 1000);
}

}  // namespace zl::test
