/*
 * Turns host text into one address to probe, and hands out the process-wide resolver and echo
 * service. ResolveHost tries the text as a literal address first and asks the resolver only if
 * that parse finds it malformed; PickAddress then chooses among the answers by family.
 * ResolveDestination runs the same path but keeps only success or failure.
 */
#include "platform/net_services.h"

#include <algorithm>

#include "platform/linux_echo_service.h"
#include "platform/linux_resolver.h"
#include "platform/socket_error.h"

namespace zl {

// The first match in list order wins: from v6 A, v4 B, v4 C, kPreferV4 gives B and kOnlyV6 gives
// A. On false, *out is left untouched.
bool PickAddress(const std::vector<IpAddress>& addresses, AddressFamily family, IpAddress* out) {
  auto first = [&](bool v4) {
    return std::find_if(addresses.begin(), addresses.end(),
                        [v4](const IpAddress& a) { return a.is_v4() == v4; });
  };
  auto pick = addresses.end();
  switch (family) {
    case AddressFamily::kPreferV4:
      pick = first(true);
      if (pick == addresses.end()) pick = first(false);
      break;
    case AddressFamily::kPreferV6:
      pick = first(false);
      if (pick == addresses.end()) pick = first(true);
      break;
    case AddressFamily::kOnlyV4:
      pick = first(true);
      break;
    case AddressFamily::kOnlyV6:
      pick = first(false);
      break;
  }
  if (pick == addresses.end()) return false;
  *out = *pick;
  return true;
}

IpParseResult ParseHostAddress(const std::string& text) {
  return ParseIpAddress(text, SystemInterfaces());
}

std::string AddressText(const IpAddress& address) {
  return FormatIpAddress(address, SystemInterfaces());
}

ResolveFailure ResolveHost(const Resolver& resolver, const std::string& host,
                           AddressFamily family, IpAddress* address) {
  const IpParseResult parsed = ParseHostAddress(host);
  switch (parsed.error) {
    case IpParseError::kNone:
      // An address is probed as written, whatever the family setting says.
      *address = parsed.address;
      return ResolveFailure::kNone;
    case IpParseError::kZoneNotLinkLocal:
      SetLastSocketError(kWsaHostNotFound);
      return ResolveFailure::kZoneNotLinkLocal;
    case IpParseError::kUnknownInterface:
      SetLastSocketError(kWsaHostNotFound);
      return ResolveFailure::kUnknownInterface;
    case IpParseError::kMalformed:
      break;  // a name, or an unknown host
  }
  HostLookup lookup;
  if (!resolver.GetHostByName(host, &lookup)) return ResolveFailure::kUnknownHost;
  if (!PickAddress(lookup.addresses, family, address)) {
    // A non-empty list fails only under kOnlyV4 or kOnlyV6, when the name has addresses of just
    // the other family.
    SetLastSocketError(lookup.addresses.empty() ? kWsaHostNotFound : kWsaNoData);
    return ResolveFailure::kUnknownHost;
  }
  return ResolveFailure::kNone;
}

bool ResolveDestination(const Resolver& resolver, const std::string& host, IpAddress* address,
                        AddressFamily family) {
  return ResolveHost(resolver, host, family, address) == ResolveFailure::kNone;
}

NetServices SystemNetServices() {
  // Both are stateless between calls and safe to share between threads.
  static const LinuxResolver resolver;
  // Function-local statics live until the program exits, so the pointers handed out outlast their
  // callers. The family pointer stays null here, which means IPv4 first.
  static LinuxEchoService echo;
  return NetServices{&resolver, &echo};
}

}  // namespace zl
