#include "platform/net_services.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/linux_echo_service.h"
#include "platform/linux_resolver.h"

namespace zl {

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
