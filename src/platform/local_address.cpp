#include "platform/local_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/scoped_socket.h"
#include "platform/socket_error.h"

namespace zl {

bool SourceAddressFor(uint32_t destination, uint32_t* source) {
  // A destination of "any" would connect to this host itself and name loopback, which is no
  // address on the way anywhere.
  if (destination == INADDR_ANY || destination == INADDR_NONE) {
    SetLastSocketError(kWsaNetUnreachable);
    return false;
  }
  ScopedSocket sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!sock.valid()) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);  // any port: connecting a datagram socket only picks the route
  to.sin_addr.s_addr = destination;
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  if (local.sin_family != AF_INET || local.sin_addr.s_addr == INADDR_ANY) {
    SetLastSocketError(kWsaNetUnreachable);
    return false;
  }
  *source = local.sin_addr.s_addr;
  return true;
}

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace zl
