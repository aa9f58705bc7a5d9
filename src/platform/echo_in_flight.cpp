/*
 * Picks sequences and searches the table by token or deadline; the map is ordered by sequence, so
 * both searches walk its entries.
 */
#include "platform/echo_in_flight.h"

#include <algorithm>

namespace zl {

uint16_t EchoInFlight::FreeSequence(std::atomic<uint16_t>& counter) const {
  // The counter wraps from 65535 to 0, so a sequence still in flight can come up again and is
  // skipped.
  uint16_t sequence = counter.fetch_add(1, std::memory_order_relaxed);
  while (echoes_.count(sequence) != 0) sequence = counter.fetch_add(1, std::memory_order_relaxed);
  return sequence;
}

EchoInFlight::Entry EchoInFlight::FindOwn(uint64_t token) {
  return std::find_if(echoes_.begin(), echoes_.end(), [token](const auto& entry) {
    return entry.second.own && entry.second.token == token;
  });
}

int64_t EchoInFlight::NextDeadline() const {
  int64_t next = -1;
  for (const auto& [sequence, echo] : echoes_) {
    if (next < 0 || echo.deadline < next) next = echo.deadline;
  }
  return next;
}

}  // namespace zl
