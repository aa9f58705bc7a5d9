// The player's computer as the Link Test's report names it: the address it sends from to reach
// the game server, and that address's name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/local_address.h"
#include "platform/resolver.h"

namespace zl {

struct LocalHost {
  std::string name;
  IpAddress address;
};

// Where the local host's facts come from; tests replace them.
struct LocalHostSources {
  std::function<bool(const IpAddress& destination, IpAddress* source)> source_address = SourceAddressFor;
  std::function<std::string()> host_name = LocalHostName;
};

// The source address the kernel picks for `destination`, named by its reverse lookup; without
// one, by the host's own fully qualified name (the canonical name of its host name), else by
// the host name itself, else by the address's text. Nothing when no source address is found.
std::optional<LocalHost> FindLocalHost(const Resolver& resolver, const IpAddress& destination,
                                       const LocalHostSources& sources);

}  // namespace zl
