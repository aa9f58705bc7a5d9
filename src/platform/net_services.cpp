#include "platform/net_services.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/linux_echo_service.h"
#include "platform/linux_resolver.h"
#include "platform/socket_error.h"

namespace zl {

bool ResolveDestination(const Resolver& resolver, const std::string& host, uint32_t* address) {
  uint32_t a = resolver.InetAddr(host);
  if (a == kInaddrNone) {
    HostLookup lookup;
    if (!resolver.GetHostByName(host, &lookup)) return false;
    if (lookup.addresses.empty()) {
      SetLastSocketError(kWsaHostNotFound);
      return false;
    }
    a = lookup.addresses.front();
  }
  *address = a;
  return true;
}

std::string InetNtoa(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

NetServices SystemNetServices() {
  // Both are stateless between calls and safe to share between threads.
  static const LinuxResolver resolver;
  static LinuxEchoService echo;
  return NetServices{&resolver, &echo};
}

}  // namespace zl
