#include "platform/net_services.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace zl {

std::string InetNtoa(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

}  // namespace zl
