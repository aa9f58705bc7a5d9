// Who this machine is on the way to a destination: the source address the kernel would send
// from, and the host's own name. The Link Test's report names the player's computer by them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ip_address.h"

namespace zl {

// The source address the kernel picks for datagrams to `destination`, of the same family. Asks
// the routing table through a connected UDP socket; no packet is sent. False (last socket error
// set) when there is no route or no usable source address.
bool SourceAddressFor(const IpAddress& destination, IpAddress* source);

// The host's own name (gethostname); "" when it cannot be read.
std::string LocalHostName();

}  // namespace zl
