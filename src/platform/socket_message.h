// One message read from an ICMP socket with recvmsg, with its sender and its control data (the
// kernel's arrival stamp, an error queue entry): the set-up every receive of the echo sockets
// shares, in one place.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/errqueue.h>

#include <cstddef>
#include <cstdint>

#include "platform/ip_address.h"

namespace zl {

class SocketMessage {
 public:
  SocketMessage() = default;
  // msg_ points into the object itself.
  SocketMessage(const SocketMessage&) = delete;
  SocketMessage& operator=(const SocketMessage&) = delete;

  // Reads one message into data[0, size) without waiting (`flags` beside MSG_DONTWAIT), again
  // where a signal cut the call short. Returns what recvmsg does: the bytes read (with MSG_TRUNC
  // in `flags`, the whole packet's length, which may be more than `size`; never more is
  // written); -1 with errno when nothing is waiting or the read failed.
  ssize_t Receive(int fd, uint8_t* data, size_t size, int flags = 0);

  // The message's address (the sender; on the error queue, where the packet went); false when
  // it names none this program reads.
  bool Address(IpAddress* address) const;
  // The kernel's arrival stamp in CLOCK_REALTIME microseconds; 0 when the message carries none.
  int64_t Arrival();
  // The error queue entry the message carries, with the sender of the ICMP error in it (the
  // "offender"; unspecified when it names none); null when it carries none.
  const sock_extended_err* ExtendedError(IpAddress* offender);

 private:
  sockaddr_storage address_{};
  // Room for a time stamp and an error queue entry with its offender.
  alignas(cmsghdr) char control_[512];
  msghdr msg_{};
};

}  // namespace zl
