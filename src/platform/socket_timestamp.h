// The kernel's arrival stamps of received packets (SO_TIMESTAMPNS), which say when a packet came
// in whatever the receiving thread was doing then.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace zl {

// Now on the clock the stamps use (CLOCK_REALTIME), in microseconds.
inline int64_t RealtimeMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// The arrival stamp of a message received with recvmsg on a socket with SO_TIMESTAMPNS on, in
// microseconds; 0 when the message carries none.
inline int64_t ArrivalStamp(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
        c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      timespec stamp;
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      return int64_t{stamp.tv_sec} * 1000000 + stamp.tv_nsec / 1000;
    }
  }
  return 0;
}

}  // namespace zl
