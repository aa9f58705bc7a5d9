// The system's resolver, as the socket library offers it. An interface, so tests can script it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ip_address.h"

namespace zl {

// The socket library's numbers for a lookup's outcomes besides "host not found" (11001).
inline constexpr int kWsaTryAgain = 11002;    // no name server answered
inline constexpr int kWsaNoRecovery = 11003;  // the name server failed for good
inline constexpr int kWsaNoData = 11004;      // the name exists but has no address

// Which of a name's addresses a probe goes to. IPv4 unless IPv6 is asked for: a name with
// both is reached as it always was, and one with IPv6 alone over IPv6.
enum class AddressFamily {
  kPreferV4,  // the first IPv4 address, else the first IPv6 one
  kPreferV6,  // the first IPv6 address, else the first IPv4 one
  kOnlyV4,
  kOnlyV6,
};

struct HostLookup {
  std::string official_name;           // canonical name
  std::vector<IpAddress> addresses;    // both families, in the resolver's order
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Forward lookup; false when the name cannot be resolved (last socket error set).
  virtual bool GetHostByName(const std::string& name, HostLookup* out) const = 0;
  // Reverse lookup (in-addr.arpa or ip6.arpa); false when the address has no name (last socket
  // error set).
  virtual bool GetHostByAddr(const IpAddress& address, std::string* name) const = 0;
};

// The address a lookup's list gives for the family asked; false when it has none of it.
bool PickAddress(const std::vector<IpAddress>& addresses, AddressFamily family, IpAddress* out);

// Why a host given as text has no address to probe.
enum class ResolveFailure {
  kNone,
  kUnknownHost,       // neither an address nor a name that resolves (in the family asked)
  kZoneNotLinkLocal,  // an IPv6 address with a zone, which only a link-local one may carry
  kUnknownInterface,  // a link-local address whose zone names no interface here
};

// A host given as text to one address: an address as it is written (either family; an IPv4
// one may carry a trailing blank), else the address of a name lookup that `family` picks. On
// failure the last socket error is set.
ResolveFailure ResolveHost(const Resolver& resolver, const std::string& host,
                           AddressFamily family, IpAddress* address);

// The same, true when there is an address.
bool ResolveDestination(const Resolver& resolver, const std::string& host, IpAddress* address,
                        AddressFamily family = AddressFamily::kPreferV4);

// An address as text is read where it is typed: an IPv4 or IPv6 address, with this machine's
// interfaces for a zone.
IpParseResult ParseHostAddress(const std::string& text);

// The canonical text of an address (dotted IPv4, RFC 5952 IPv6 with its zone's name).
std::string AddressText(const IpAddress& address);

}  // namespace zl
