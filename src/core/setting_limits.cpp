/*
 * Keeps the labels and ranges of the numeric settings in one table and answers from it. Find looks
 * a setting up, LimitsOf and SettingLabel add a fallback for one without a row, and IsUsable and
 * UnusableSettingText build on those, so the check and its message name the same range.
 */
#include "core/setting_limits.h"

namespace zl {
namespace {

struct NumberSetting {
  SettingIndex setting;
  const char* label;
  SettingLimits limits;
};

constexpr NumberSetting kNumberSettings[] = {
    {kMaxTimeout, "Operation Timeout (ms)", {1, 65535}},
    {kPingPause, "Continuous ping delay (ms)", {0, 65535}},
    {kPingBuff, "Ping buffer (in bytes)", {0, kMaxEchoDataSize}},
    {kTtl, "Ping TTL", {1, 255}},
    {kPingRetries, "Traceroute ping retries", {1, 65535}},
    {kMaxHops, "Traceroute max hops", {1, 255}},
};

const NumberSetting* Find(SettingIndex setting) {
  for (const NumberSetting& s : kNumberSettings)
    if (s.setting == setting) return &s;
  return nullptr;
}

}  // namespace

SettingLimits LimitsOf(SettingIndex setting) {
  const NumberSetting* s = Find(setting);
  // kSkipFirst and kMiscFlags have no row; they get the full 16 bits, so whatever ProbeSettings
  // stores for them is usable.
  return s ? s->limits : SettingLimits{0, 0xFFFF};
}

const char* SettingLabel(SettingIndex setting) {
  const NumberSetting* s = Find(setting);
  return s ? s->label : "";
}

bool IsUsable(SettingIndex setting, uint32_t value) {
  const SettingLimits limits = LimitsOf(setting);
  return value >= limits.min && value <= limits.max;
}

std::optional<SettingIndex> FirstUnusableSetting(const ProbeSettings& settings,
                                                 std::initializer_list<SettingIndex> used) {
  // The order of used decides which setting is reported when several fail. Only the index is
  // returned, so a caller that reads the value again may find that another thread has changed it.
  for (SettingIndex setting : used)
    if (!IsUsable(setting, settings.Get(setting))) return setting;
  return std::nullopt;
}

std::string UnusableSettingText(SettingIndex setting, uint32_t value) {
  const SettingLimits limits = LimitsOf(setting);
  return std::string(SettingLabel(setting)) + " " + std::to_string(value) +
         " cannot be used: it must be from " + std::to_string(limits.min) + " to " +
         std::to_string(limits.max) + " (Options, Settings...)";
}

}  // namespace zl
