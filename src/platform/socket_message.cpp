#include "platform/socket_message.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/socket_address.h"
#include "platform/socket_timestamp.h"

namespace zl {

ssize_t SocketMessage::Receive(int fd, uint8_t* data, size_t size, int flags) {
  for (;;) {
    address_ = sockaddr_storage{};
    iovec iov{data, size};
    msg_ = msghdr{};
    msg_.msg_name = &address_;
    msg_.msg_namelen = sizeof address_;
    msg_.msg_iov = &iov;
    msg_.msg_iovlen = 1;
    msg_.msg_control = control_;
    msg_.msg_controllen = sizeof control_;
    const ssize_t n = recvmsg(fd, &msg_, flags | MSG_DONTWAIT);
    // The data lies in the caller's buffer; nothing reads the vector after the call.
    msg_.msg_iov = nullptr;
    msg_.msg_iovlen = 0;
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool SocketMessage::Address(IpAddress* address) const {
  return FromSocketAddress(reinterpret_cast<const sockaddr*>(&address_), msg_.msg_namelen, address);
}

int64_t SocketMessage::Arrival() { return ArrivalStamp(msg_); }

const sock_extended_err* SocketMessage::ExtendedError(IpAddress* offender) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg_); c != nullptr; c = CMSG_NXTHDR(&msg_, c)) {
    const bool ours = (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
                      (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR);
    if (!ours || c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) continue;
    const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    // The offender follows the error as a sockaddr_in or sockaddr_in6, as much of one as the
    // message has room for.
    sockaddr_storage from{};
    const size_t room = c->cmsg_len - CMSG_LEN(sizeof(sock_extended_err));
    std::memcpy(&from, SO_EE_OFFENDER(ee), std::min(room, sizeof from));
    if (!FromSocketAddress(reinterpret_cast<sockaddr*>(&from), room, offender)) {
      *offender = IpAddress();
    }
    return ee;
  }
  return nullptr;
}

}  // namespace zl
