// The ICMP echo service on Linux: each handle keeps one ICMP socket for its life, a datagram
// socket (unprivileged, allowed by net.ipv4.ping_group_range) or, where that is refused, a raw
// socket (root), and sends one echo per call over it. Where neither opens because the group
// range leaves the user out, the handle is the probe helper's (helper_echo_service.h), which
// alone may hold the raw-socket right.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/echo_service.h"
#include "platform/helper_echo_service.h"

namespace zl {

enum class IcmpSocketMode {
  kAuto,      // datagram socket where allowed, else raw
  kDatagram,  // datagram socket only
  kRaw,       // raw socket only
  kHelper,    // the probe helper only
};

class LinuxEchoService : public EchoService {
 public:
  explicit LinuxEchoService(IcmpSocketMode mode = IcmpSocketMode::kAuto,
                            std::vector<std::string> helper_paths = DefaultProbeHelperPaths())
      : mode_(mode), helper_(std::move(helper_paths)) {}
  // Null when no ICMP socket of the allowed kinds can be opened.
  std::unique_ptr<EchoHandle> Open() override;

 private:
  IcmpSocketMode mode_;
  HelperEchoService helper_;
};

// Microseconds of round trip to the echo API's whole milliseconds: rounded to nearest, and never
// 0, because 0 means "no answer" to every reader of the time.
uint32_t RoundTripMilliseconds(int64_t microseconds);

// An error this host itself found with an echo's send (no route, too big) in the echo API's
// numbering, where it has a number for it; else the socket library's error number.
uint32_t EchoStatusFromLocalError(int err);

// An answer's round trip in the two units an echo reply carries.
struct RoundTrip {
  uint32_t us = 0;  // microseconds, unrounded, at least 1
  uint32_t ms = 0;  // the same rounded as RoundTripMilliseconds does
};

// The round trip of an answer: the kernel's arrival stamp of the answer less the time read just
// before the send (both CLOCK_REALTIME microseconds; the arrival 0 when the kernel gave none).
// Where there is no stamp, or the wall clock was set in between (the trip comes out negative or
// longer than the wait), `woken` stands in: the steady clock's time from the send to the
// thread's wake-up.
RoundTrip AnswerRoundTrip(int64_t sent_at, int64_t received_at, int64_t woken);

}  // namespace zl
