// Many echoes in flight at once over one raw ICMP socket per family, each with a token of the
// caller's: Send starts one and returns, Receive reads what came in and Expire ends those whose
// time is out, each finished echo handed back with its token. What the probe helper runs; its
// sockets are opened first (OpenRawEchoSockets), while the process still holds the right to.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/echo_service.h"
#include "platform/ip_address.h"
#include "platform/scoped_socket.h"

namespace zl {

struct RawEchoSockets {
  ScopedSocket v4, v6;
  int v4_error = 0, v6_error = 0;                 // errno of a socket that did not open or set up
  uint16_t v4_identifier = 0, v6_identifier = 0;  // drawn at random; the filters let by only these
};

// Opens and sets up the raw sockets of both families.
RawEchoSockets OpenRawEchoSockets();

class RawEchoEngine {
 public:
  // At most this many echoes in flight; one more is refused (kIpNoResources).
  static constexpr size_t kMaxInFlight = 4096;

  explicit RawEchoEngine(RawEchoSockets sockets);

  // Sends the echo (its stop_fd is not looked at). One that cannot go out is finished at once.
  void Send(uint64_t token, const EchoOptions& options, std::vector<FinishedEcho>* done);
  // Reads what waits on the family's socket, finishing the echoes it answers.
  void Receive(bool v6, std::vector<FinishedEcho>* done);
  // Finishes the echoes whose time is out; returns the microseconds until the next one's
  // deadline (steady clock), -1 when none is in flight.
  int64_t Expire(std::vector<FinishedEcho>* done);

  int fd(bool v6) const { return (v6 ? sockets_.v6 : sockets_.v4).get(); }
  size_t in_flight() const {
    return families_[0].by_sequence.size() + families_[1].by_sequence.size();
  }

 private:
  struct InFlight {
    uint64_t token;
    IpAddress destination;
    int64_t sent_at;   // CLOCK_REALTIME microseconds, as the kernel's stamps
    int64_t start;     // steady clock
    int64_t deadline;  // steady clock
  };
  struct Family {
    uint16_t identifier = 0;
    int ttl = -1, tos = -1;  // as last set; -1 unknown
    std::map<uint16_t, InFlight> by_sequence;
  };
  bool SetHopOptions(bool v6, uint8_t ttl, uint8_t tos);

  RawEchoSockets sockets_;
  Family families_[2];
  uint16_t next_sequence_;
  std::vector<uint8_t> packet_, buffer_;
};

}  // namespace zl
