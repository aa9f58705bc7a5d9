// What each numeric probe setting can hold: the values an echo, a trace or the polling can carry.
// The settings dialog refuses anything else, and a command that finds such a value (written into
// ZEPHLINK.INI by hand, say) says so rather than sending probes that cannot be answered.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/probe_settings.h"

namespace zl {

struct SettingLimits {
  uint32_t min;
  uint32_t max;
};

// The largest echo data IPv4 can carry: a 65535-byte packet less the IP and ICMP headers.
inline constexpr uint32_t kMaxEchoDataSize = 65507;

// The limits of the six numeric settings (kMaxTimeout, kTtl, kPingBuff, kPingPause,
// kPingRetries, kMaxHops): a wait of 1 ms at least, a TTL and a hop limit that fit the IP
// header's 8 bits, at least one attempt; all within the 16 bits a setting keeps.
SettingLimits LimitsOf(SettingIndex setting);
// The name the settings dialog gives the setting ("Ping TTL").
const char* SettingLabel(SettingIndex setting);

bool IsUsable(SettingIndex setting, uint32_t value);
// The first of `used` whose value is outside its limits.
std::optional<SettingIndex> FirstUnusableSetting(const ProbeSettings& settings,
                                                 std::initializer_list<SettingIndex> used);
// "Ping TTL 999 cannot be used: it must be from 1 to 255 (Options, Settings...)".
std::string UnusableSettingText(SettingIndex setting, uint32_t value);

}  // namespace zl
