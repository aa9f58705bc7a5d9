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
  uint32_t address = 0;  // network byte order
};

// Where the local host's facts come from; tests replace them.
struct LocalHostSources {
  std::function<bool(uint32_t destination, uint32_t* source)> source_address = SourceAddressFor;
  std::function<std::string()> host_name = LocalHostName;
};

// The source address the kernel picks for `destination`, named by its reverse lookup; without
// one, by the host's own fully qualified name (the canonical name of its host name), else by
// the host name itself, else by the dotted address. Nothing when no source address is found.
std::optional<LocalHost> FindLocalHost(const Resolver& resolver, uint32_t destination,
                                       const LocalHostSources& sources);

}  // namespace zl
