// One ICMP echo to a host given as text, with the answering address looked up by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net_services.h"

namespace zl {

struct EchoResult {
  IpAddress address;      // who answered; unspecified when nobody did
  bool has_name = false;  // false: no reverse lookup was made (the name is "null")
  std::string host_name;  // official name of the answering address; "" when the lookup failed
  uint32_t status = 0;    // 0 echo reply, else a status code or system error number
  uint32_t rtt_ms = 0;    // 0 when nothing answered
  uint32_t rtt_us = 0;    // the same in microseconds, unrounded; 0 when nothing answered
  uint16_t hop = 0;       // TTL of the probe; set by the trace worker only
};

// Sends one echo request and fills result (cleared first). Returns true only for an echo reply
// from a non-zero address. The status is also left as the thread's last socket error.
// host may carry a trailing blank after an address. A name with addresses of both families is
// probed over the one net.Family() picks. When stop_fd becomes readable the wait for the answer
// ends at once, with status kEchoStopped.
bool EchoProbe(const NetServices& net, const char* host, uint32_t data_size, uint32_t ttl,
               uint32_t tos, uint32_t timeout_ms, uint32_t options, EchoResult* result,
               int stop_fd = -1);

// The same over the caller's own echo service handle, for a caller that probes over and over:
// an empty handle is opened here and stays open for the next probe, so the socket is set up
// once. A handle that cannot be opened stays empty and is tried again next time.
bool EchoProbe(const NetServices& net, std::unique_ptr<EchoHandle>& echo, const char* host,
               uint32_t data_size, uint32_t ttl, uint32_t tos, uint32_t timeout_ms,
               uint32_t options, EchoResult* result, int stop_fd = -1);

// The status of a host that has no address to probe: the zone's own fault, or the lookup's.
uint32_t ResolveFailureStatus(ResolveFailure failure);

// The official name of an address, or "" when the reverse lookup fails or gives none.
std::string ReverseName(const Resolver& resolver, const IpAddress& address);

}  // namespace zl
