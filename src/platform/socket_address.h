// An IpAddress as the socket calls take and give it: sockaddr_in for IPv4, sockaddr_in6 for
// IPv6 (with the interface of a link-local address).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "platform/ip_address.h"

namespace zl {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
  int family() const { return storage.ss_family; }
};

// The socket address of `address` and `port` (host byte order), in its own family.
SocketAddress ToSocketAddress(const IpAddress& address, uint16_t port);

// The address of an AF_INET or AF_INET6 socket address; false for any other family or a
// length too short for its family.
bool FromSocketAddress(const sockaddr* address, size_t length, IpAddress* out);

}  // namespace zl
