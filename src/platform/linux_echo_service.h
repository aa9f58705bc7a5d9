// The ICMP echo service on Linux: each handle keeps one ICMP socket for its life, a datagram
// socket (unprivileged, allowed by net.ipv4.ping_group_range) or, where that is refused, a raw
// socket (CAP_NET_RAW), and sends one echo per call over it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/echo_service.h"

namespace zl {

enum class IcmpSocketMode {
  kAuto,      // datagram socket where allowed, else raw
  kDatagram,  // datagram socket only
  kRaw,       // raw socket only
};

class LinuxEchoService : public EchoService {
 public:
  explicit LinuxEchoService(IcmpSocketMode mode = IcmpSocketMode::kAuto) : mode_(mode) {}
  // Null when no ICMP socket of the allowed kinds can be opened.
  std::unique_ptr<EchoHandle> Open() override;

 private:
  IcmpSocketMode mode_;
};

// Microseconds of round trip to the echo API's whole milliseconds: rounded to nearest, and never
// 0, because 0 means "no answer" to every reader of the time.
uint32_t RoundTripMilliseconds(int64_t microseconds);

}  // namespace zl
