// The system's resolver on Linux: getaddrinfo and getnameinfo behind the socket library's lookup
// calls, for both address families, failures reported in its error numbering.
#pragma once

#include <cstdint>
#include <string>

#include "platform/resolver.h"

namespace zl {

class LinuxResolver : public Resolver {
 public:
  bool GetHostByName(const std::string& name, HostLookup* out) const override;
  bool GetHostByAddr(const IpAddress& address, std::string* name) const override;
};

// A getaddrinfo/getnameinfo result code to the socket library's error number.
int SocketErrorFromEai(int eai_code);

}  // namespace zl
