/*
 * Turns the one network setting into profile text and back, and maps it to an address family; only
 * the exact texts "1" and "0" are understood, so anything else keeps the default.
 */
#include "settings/network_settings.h"

namespace zl {

NetworkSettings LoadNetworkSettings(const ProfileFile& file) {
  NetworkSettings settings;
  if (auto prefer = file.Find(kNetworkSection, kPreferIpv6Key)) {
    if (*prefer == "1")
      settings.prefer_ipv6 = true;
    else if (*prefer == "0")
      settings.prefer_ipv6 = false;
  }
  return settings;
}

void SaveNetworkSettings(ProfileFile& file, const NetworkSettings& settings) {
  file.Set(kNetworkSection, kPreferIpv6Key, settings.prefer_ipv6 ? "1" : "0");
}

AddressFamily PreferredFamily(const NetworkSettings& settings) {
  return settings.prefer_ipv6 ? AddressFamily::kPreferV6 : AddressFamily::kPreferV4;
}

}  // namespace zl
