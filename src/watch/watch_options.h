// What a route watch is asked to do: the host, the round's interval, and the probe settings it
// takes (MaxHops, MaxTimeout, PingBuff, MiscFlags' reverse lookups; SkipFirst is not taken, the
// watch always probes from the first hop).
#pragma once

#include <cstdint>
#include <string>

#include "core/probe_settings.h"
#include "core/watch_interval.h"
#include "platform/resolver.h"

namespace zl {

// At most this many probes of one hop in flight at once: a round may overlap the next when
// MaxTimeout is longer than the interval, never more.
inline constexpr int kWatchMaxInFlightPerHop = 2;

struct WatchOptions {
  std::string host;  // a name or an address, as typed
  uint32_t interval_ms = kWatchDefaultIntervalMs;
  int max_hops = 20;            // MaxHops
  uint32_t timeout_ms = 1500;   // MaxTimeout
  uint32_t data_size = 0;       // PingBuff
  bool reverse_lookups = true;  // not MiscFlags' kNoReverseLookup
  // How long to watch (the last round's answers are waited for); 0: until stopped.
  uint64_t duration_ms = 0;
  // The entry of the drop-down the host came from (for the record), when it came from one.
  std::string entry;
  // Which address of a name with both families is watched: "Prefer IPv6" as ping and trace
  // take it. An address typed is watched as it is.
  AddressFamily family = AddressFamily::kPreferV4;
};

// The watch's options from the probe settings as they are now, for `host`.
WatchOptions WatchOptionsFrom(const ProbeSettings& settings, std::string host,
                              uint32_t interval_ms = kWatchDefaultIntervalMs);

// Whether an interval can be used (0.2 s to 60 s).
inline bool IsUsableWatchInterval(uint32_t interval_ms) {
  return interval_ms >= kWatchMinIntervalMs && interval_ms <= kWatchMaxIntervalMs;
}

}  // namespace zl
