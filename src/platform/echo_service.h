// The system's ICMP echo service, answered in the ICMP API's status numbering: one echo at a
// time that the caller waits for, or many in flight at once, each under a token of the caller's.
// An interface, so tests can script the network.
#pragma once

#include <cstdint>
#include <deque>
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

// An echo of the asynchronous side that has ended: the caller's token, and what SendEcho would
// have returned (`answers`) and said (`reply`) of it.
struct FinishedEcho {
  uint64_t token = 0;
  int answers = 0;
  EchoReply reply;
};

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

  // The asynchronous side: many echoes in flight at once on the handle's one socket per family,
  // as a route watch sends one to every hop together. PostEcho sends and returns (its stop_fd is
  // not looked at); one that cannot go out is finished at once. Tokens are the caller's, told
  // apart only by the caller.
  virtual void PostEcho(uint64_t token, const EchoOptions& options);
  // The next finished echo into *done, waiting up to wait_ms for one (0: only what is in);
  // false when none finished in time, or `stop_fd` (-1: none) became readable first. Every
  // posted echo finishes exactly once: answered, timed out, or failed.
  virtual bool NextFinished(uint32_t wait_ms, int stop_fd, FinishedEcho* done);
  // Echoes posted and not yet handed out by NextFinished.
  virtual size_t Outstanding() const;

 private:
  // What the plain implementation keeps: each posted echo is sent and waited for in PostEcho.
  std::deque<FinishedEcho> finished_;
};

class EchoService {
 public:
  virtual ~EchoService() = default;
  // Opens the service; null when it cannot be opened (no ICMP socket allowed).
  virtual std::unique_ptr<EchoHandle> Open() = 0;
};

}  // namespace zl
