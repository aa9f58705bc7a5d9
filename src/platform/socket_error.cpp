#include "platform/socket_error.h"

#include <cerrno>

namespace zl {
namespace {
thread_local int t_last_socket_error = 0;
}

int LastSocketError() { return t_last_socket_error; }
void SetLastSocketError(int error) { t_last_socket_error = error; }

int SocketErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return kWsaInterrupted;
    // What an ICMP socket the process may not have gives: EACCES for a closed ping_group_range,
    // EPERM for a raw socket without CAP_NET_RAW.
    case EACCES: return kWsaAccess;
    case EPERM: return kWsaAccess;
    case EAFNOSUPPORT: return kWsaAfNoSupport;
    case ENETDOWN: return kWsaNetDown;
    case ENETUNREACH: return kWsaNetUnreachable;
    case ETIMEDOUT: return kWsaTimedOut;
    case ECONNREFUSED: return kWsaConnRefused;
    case EHOSTUNREACH: return kWsaHostUnreachable;
    case ECONNRESET: return 10054;
    case ECONNABORTED: return 10053;
    case EBADF: return 10038;
    case EADDRNOTAVAIL: return 10049;
    case EMFILE: return 10024;
    case ENOBUFS: return 10055;
    default: return 10000 + err;  // outside the ranges the program names
  }
}

}  // namespace zl
