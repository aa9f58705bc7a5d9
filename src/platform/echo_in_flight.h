// The echoes in flight on one ICMP socket of an echo handle, under their sequences: the table the
// receives look answers up in, the deadlines the waits wake for, and the sequences still free.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/ip_address.h"

namespace zl {

struct InFlightEcho {
  uint64_t token = 0;
  IpAddress destination;
  int64_t sent_at = 0;   // CLOCK_REALTIME microseconds, read right before the send
  int64_t start = 0;     // steady clock, microseconds
  int64_t deadline = 0;  // steady clock, microseconds
  bool own = false;      // SendEcho's, not the asynchronous side's
};

class EchoInFlight {
 public:
  using Entry = std::map<uint16_t, InFlightEcho>::iterator;

  size_t size() const { return echoes_.size(); }
  bool empty() const { return echoes_.empty(); }

  // A sequence no echo in flight here has, the next of `counter`'s that is free. There is one
  // while fewer than 65536 are in flight.
  uint16_t FreeSequence(std::atomic<uint16_t>& counter) const;
  void Add(uint16_t sequence, const InFlightEcho& echo) { echoes_[sequence] = echo; }

  // The echo of the sequence; end() when none is in flight under it.
  Entry Find(uint16_t sequence) { return echoes_.find(sequence); }
  // SendEcho's echo of `token`; end() when it is no longer in flight.
  Entry FindOwn(uint64_t token);
  Entry end() { return echoes_.end(); }
  void Erase(Entry entry) { echoes_.erase(entry); }

  // Takes out every echo whose deadline is not after `now`, handing each to `expired` first.
  template <typename Expired>
  void Expire(int64_t now, Expired expired) {
    for (auto it = echoes_.begin(); it != echoes_.end();) {
      if (it->second.deadline > now) {
        ++it;
        continue;
      }
      expired(it->second);
      it = echoes_.erase(it);
    }
  }
  // The earliest deadline of the echoes in flight; -1 when there are none.
  int64_t NextDeadline() const;

 private:
  std::map<uint16_t, InFlightEcho> echoes_;
};

}  // namespace zl
