/*
 * Translates between IpAddress and the kernel's socket address structures, with one branch per
 * family in each direction. ToSocketAddress fills zeroed storage in place, while FromSocketAddress
 * writes *out only when it returns true.
 */
#include "platform/socket_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace zl {

SocketAddress ToSocketAddress(const IpAddress& address, uint16_t port) {
  SocketAddress out;
  if (address.is_v4()) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    // Stored without a byte swap, so v4() has to be in network order already, unlike the port.
    in->sin_addr.s_addr = address.v4();
    out.length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    std::memcpy(in6->sin6_addr.s6_addr, address.bytes().data(), 16);
    in6->sin6_scope_id = address.scope_id();
    out.length = sizeof(sockaddr_in6);
  }
  return out;
}

bool FromSocketAddress(const sockaddr* address, size_t length, IpAddress* out) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in in{};
    // Copied rather than read through a cast, since the caller's buffer need not be aligned for a
    // sockaddr_in.
    std::memcpy(&in, address, sizeof in);
    *out = IpAddress::FromV4(in.sin_addr.s_addr);
    return true;
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, address, sizeof in6);
    IpAddress::Bytes bytes;
    std::memcpy(bytes.data(), in6.sin6_addr.s6_addr, 16);
    *out = IpAddress::FromV6(bytes, in6.sin6_scope_id);
    return true;
  }
  return false;
}

}  // namespace zl
