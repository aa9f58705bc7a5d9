/*
 * Copies the probe settings a route watch uses into its options; fields not set here, such as
 * entry, duration and address family, keep their defaults.
 */
#include "watch/watch_options.h"

#include <utility>

namespace zl {

WatchOptions WatchOptionsFrom(const ProbeSettings& settings, std::string host,
                              uint32_t interval_ms) {
  WatchOptions options;
  options.host = std::move(host);
  options.interval_ms = interval_ms;
  options.max_hops = static_cast<int>(settings.Get(kMaxHops));
  options.timeout_ms = settings.Get(kMaxTimeout);
  options.data_size = settings.Get(kPingBuff);
  // The flag forbids lookups, so a clear bit gives true.
  options.reverse_lookups = (settings.Get(kMiscFlags) & kNoReverseLookup) == 0;
  return options;
}

}  // namespace zl
