/*
 * Settles the address first and gives up without one; after that each way of naming it is tried
 * only when the one before gave nothing usable, so a failing resolver still leaves a result.
 */
#include "linktest/local_host.h"

namespace zl {

std::optional<LocalHost> FindLocalHost(const Resolver& resolver, const IpAddress& destination,
                                       const LocalHostSources& sources) {
  LocalHost local;
  // A source that holds no function counts like one that finds no address.
  if (!sources.source_address || !sources.source_address(destination, &local.address))
    return std::nullopt;
  if (resolver.GetHostByAddr(local.address, &local.name) && !local.name.empty()) return local;
  local.name.clear();
  const std::string own = sources.host_name ? sources.host_name() : std::string();
  HostLookup lookup;
  if (!own.empty() && resolver.GetHostByName(own, &lookup) && !lookup.official_name.empty())
    local.name = lookup.official_name;
  else if (!own.empty())
    local.name = own;
  else
    local.name = AddressText(local.address);
  return local;
}

}  // namespace zl
