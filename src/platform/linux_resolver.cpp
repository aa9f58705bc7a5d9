/*
 * Looks up addresses by name and names by address through the C library's getaddrinfo and
 * getnameinfo. Both directions fail alike: the library's code is mapped to a socket error number,
 * stored with SetLastSocketError, and false is returned. The caller's output is written only on
 * success, and may be null.
 */
#include "platform/linux_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/socket_address.h"
#include "platform/socket_error.h"

namespace zl {
namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

// For EAI_SYSTEM the cause is in errno, so call this right after the failed lookup, before another
// call can overwrite it.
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

bool LinuxResolver::GetHostByName(const std::string& name, HostLookup* out) const {
  // The C call would look up only the part before a NUL: some other host than the one named.
  if (name.find('\0') != std::string::npos) {
    SetLastSocketError(kWsaHostNotFound);
    return false;
  }
  addrinfo hints{};
  // Both families: the caller picks one, IPv4 first unless IPv6 is preferred.
  hints.ai_family = AF_UNSPEC;
  // One socket type, or every address comes back once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* raw = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &raw);
  // Owns the list from here, so every return below frees it; a null list never reaches the
  // deleter.
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
  if (rc != 0) {
    SetLastSocketError(SocketErrorFromEai(rc));
    return false;
  }
  HostLookup lookup;
  lookup.official_name = list->ai_canonname != nullptr ? list->ai_canonname : name;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    IpAddress address;
    if (!FromSocketAddress(a->ai_addr, a->ai_addrlen, &address)) continue;
    // Repeats are dropped and the resolver's order kept: A, B, A becomes A, B.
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

bool LinuxResolver::GetHostByAddr(const IpAddress& address, std::string* name) const {
  SocketAddress sa = ToSocketAddress(address, 0);
  char host[NI_MAXHOST] = {};
  // Without NI_NAMEREQD an address that has no name would succeed with its numeric text as the
  // name; with it the call fails.
  int rc = getnameinfo(sa.get(), sa.length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) {
    SetLastSocketError(SocketErrorFromEai(rc));
    return false;
  }
  if (name != nullptr) *name = host;
  return true;
}

}  // namespace zl
