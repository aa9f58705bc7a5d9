#include "platform/linux_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/socket_error.h"

namespace zl {
namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

int SocketErrorFromEai(int eai_code) {
  switch (eai_code) {
    case 0:
      return 0;
    case EAI_NONAME:
      return kWsaHostNotFound;
    case EAI_AGAIN:
      return kWsaTryAgain;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return kWsaNoData;
    case EAI_SYSTEM:
      return SocketErrorFromErrno(errno);
    default:
      return kWsaNoRecovery;
  }
}

uint32_t LinuxResolver::InetAddr(const std::string& text) const {
  // A text with a NUL in it is no address: the C call would read only the part before the NUL.
  if (text.find('\0') != std::string::npos) return kInaddrNone;
  // glibc's inet_addr has the forms and the tolerance of trailing blanks the callers rely on.
  return inet_addr(text.c_str());
}

bool LinuxResolver::GetHostByName(const std::string& name, HostLookup* out) const {
  // The C call would look up only the part before a NUL: some other host than the one named.
  if (name.find('\0') != std::string::npos) {
    SetLastSocketError(kWsaHostNotFound);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type, or every address comes back once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* raw = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &raw);
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
  if (rc != 0) {
    SetLastSocketError(SocketErrorFromEai(rc));
    return false;
  }
  HostLookup lookup;
  lookup.official_name = list->ai_canonname != nullptr ? list->ai_canonname : name;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    if (std::find(lookup.addresses.begin(), lookup.addresses.end(), address) ==
        lookup.addresses.end()) {
      lookup.addresses.push_back(address);
    }
  }
  if (lookup.addresses.empty()) {
    SetLastSocketError(kWsaNoData);
    return false;
  }
  if (out != nullptr) *out = std::move(lookup);
  return true;
}

bool LinuxResolver::GetHostByAddr(uint32_t address, std::string* name) const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  char host[NI_MAXHOST] = {};
  int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host,
                       nullptr, 0, NI_NAMEREQD);
  if (rc != 0) {
    SetLastSocketError(SocketErrorFromEai(rc));
    return false;
  }
  if (name != nullptr) *name = host;
  return true;
}

}  // namespace zl
