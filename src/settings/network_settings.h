// The network settings in ZEPHLINK.INI, in a section of their own ([Network]): which family a
// name with addresses of both is probed over. The keys of the other sections stay as they are.
#pragma once

#include "platform/profile_file.h"
#include "platform/resolver.h"

namespace zl {

inline constexpr char kNetworkSection[] = "Network";
inline constexpr char kPreferIpv6Key[] = "PreferIPv6";  // "1" or "0"

struct NetworkSettings {
  bool prefer_ipv6 = false;  // "Prefer IPv6"
  bool operator==(const NetworkSettings&) const = default;
};

// A missing or unreadable value reads as the default.
NetworkSettings LoadNetworkSettings(const ProfileFile& file);
void SaveNetworkSettings(ProfileFile& file, const NetworkSettings& settings);

// The family the settings pick for a name with addresses of both; either family still serves a
// name that has only one.
AddressFamily PreferredFamily(const NetworkSettings& settings);

}  // namespace zl
