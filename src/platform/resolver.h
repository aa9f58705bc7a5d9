// The system's resolver, as the socket library offers it. An interface, so tests can script it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl {

inline constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

// The socket library's numbers for a lookup's outcomes besides "host not found" (11001).
inline constexpr int kWsaTryAgain = 11002;    // no name server answered
inline constexpr int kWsaNoRecovery = 11003;  // the name server failed for good
inline constexpr int kWsaNoData = 11004;      // the name exists but has no address

struct HostLookup {
  std::string official_name;        // canonical name
  std::vector<uint32_t> addresses;  // IPv4, network byte order, in the resolver's order
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Dotted IPv4 text to an address (network byte order), kInaddrNone when it is no address.
  // The forms and the trailing-blank tolerance of inet_addr.
  virtual uint32_t InetAddr(const std::string& text) const = 0;
  // Forward lookup; false when the name cannot be resolved (last socket error set).
  virtual bool GetHostByName(const std::string& name, HostLookup* out) const = 0;
  // Reverse lookup; false when the address has no name (last socket error set).
  virtual bool GetHostByAddr(uint32_t address, std::string* name) const = 0;
};

// A host given as text to one address: a dotted address as it is, else the first address of a
// name lookup. False (last socket error set) when the name cannot be resolved.
bool ResolveDestination(const Resolver& resolver, const std::string& host, uint32_t* address);

// Dotted text of an address in network byte order.
std::string InetNtoa(uint32_t address);

}  // namespace zl
