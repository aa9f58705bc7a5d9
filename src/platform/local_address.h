// Who this machine is on the way to a destination: the source address the kernel would send
// from, and the host's own name. The Link Test's report names the player's computer by them.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

// The source address (network byte order) the kernel picks for datagrams to `destination`
// (network byte order). Asks the routing table through a connected UDP socket; no packet is
// sent. False (last socket error set) when there is no route or no usable source address.
bool SourceAddressFor(uint32_t destination, uint32_t* source);

// The host's own name (gethostname); "" when it cannot be read.
std::string LocalHostName();

}  // namespace zl
