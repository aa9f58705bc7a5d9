#include "platform/local_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/scoped_socket.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"

namespace zl {

bool SourceAddressFor(const IpAddress& destination, IpAddress* source) {
  // A destination of "any" would connect to this host itself and name loopback, which is no
  // address on the way anywhere; nor is the IPv4 broadcast address a destination of one host.
  if (destination.is_unspecified() || (destination.is_v4() && destination.v4() == INADDR_NONE)) {
    SetLastSocketError(kWsaNetUnreachable);
    return false;
  }
  const SocketAddress to = ToSocketAddress(destination, 9);  // any port: connecting only routes
  ScopedSocket sock(::socket(to.family(), SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!sock.valid()) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  if (::connect(sock.get(), to.get(), to.length) != 0) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  SocketAddress local;
  local.length = sizeof local.storage;
  if (::getsockname(sock.get(), local.get(), &local.length) != 0) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  IpAddress address;
  if (!FromSocketAddress(local.get(), local.length, &address) || address.is_unspecified()) {
    SetLastSocketError(kWsaNetUnreachable);
    return false;
  }
  *source = address;
  return true;
}

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace zl
