// The system's ICMP echo service: one echo request at a time, answered in the ICMP API's
// status numbering. An interface, so tests can script the network.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ip_address.h"

namespace zl {

// What one echo call gives back (the first reply record).
struct EchoReply {
  IpAddress address;     // who answered (unspecified: nobody)
  uint32_t status = 0;   // 0 echo reply, else a status code (11001 and up) or a system error
  uint32_t rtt_ms = 0;   // whole milliseconds, rounded, at least 1 for any answer
  uint32_t rtt_us = 0;   // the same in microseconds, unrounded; at least 1 for any answer
};

struct EchoOptions {
  IpAddress destination;     // either family; its socket is the family's own
  uint32_t data_size = 0;    // bytes of zero data
  uint8_t ttl = 64;  // the hop limit over IPv6
  uint8_t tos = 0;   // the traffic class over IPv6
  uint32_t timeout_ms = 1500;
  // A descriptor that becomes readable when the caller stops waiting (a StopSignal's); the echo
  // then ends at once with kEchoStopped. -1: wait out the time-out.
  int stop_fd = -1;
};

// The status of an echo whose wait was stopped: the socket library's "blocking call broken off".
inline constexpr uint32_t kEchoStopped = 10004;

// An open echo service (the ICMP API's handle). A caller that sends echo after echo keeps its
// handle, which then pays its set-up once; each echo is answered only by its own reply, never by
// a late one to an earlier echo of the same handle. One thread at a time uses a handle.
class EchoHandle {
 public:
  virtual ~EchoHandle() = default;
  // Sends one echo and waits for its answer. Returns the number of answers received: 1 for an
  // echo reply or an ICMP error answer (time exceeded, unreachable, ...; reply->address is the
  // node that sent it), 0 when nothing answered in time (status 11010) or the send failed
  // locally. reply always says what happened.
  virtual int SendEcho(const EchoOptions& options, EchoReply* reply) = 0;
};

class EchoService {
 public:
  virtual ~EchoService() = default;
  // Opens the service; null when it cannot be opened (no ICMP socket allowed).
  virtual std::unique_ptr<EchoHandle> Open() = 0;
};

}  // namespace zl
