// The system's resolver on Linux: inet_addr, getaddrinfo and getnameinfo behind the socket
// library's lookup calls, failures reported in its error numbering.
#pragma once

#include <cstdint>
#include <string>

#include "platform/resolver.h"

namespace zl {

class LinuxResolver : public Resolver {
 public:
  uint32_t InetAddr(const std::string& text) const override;
  bool GetHostByName(const std::string& name, HostLookup* out) const override;
  bool GetHostByAddr(uint32_t address, std::string* name) const override;
};

// A getaddrinfo/getnameinfo result code to the socket library's error number.
int SocketErrorFromEai(int eai_code);

}  // namespace zl
