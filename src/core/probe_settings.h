// The eight probe settings. They are read by worker threads while the window's thread (and
// the link test) may write them, so each value is atomic; only the low 16 bits are ever stored.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zl {

enum SettingIndex {
  kMaxTimeout,
  kTtl,
  kPingBuff,
  kPingPause,
  kPingRetries,
  kMaxHops,
  kSkipFirst,
  kMiscFlags,
  kSettingCount
};

inline constexpr std::array<uint32_t, kSettingCount> kDefaultProbeSettings = {1500, 64, 0, 0,
                                                                              3,    20, 1, 0};

// Bit 0 of MiscFlags and of the probes' option bits: no reverse name lookups.
inline constexpr uint32_t kNoReverseLookup = 0x0001;

class ProbeSettings {
 public:
  ProbeSettings() { Restore(kDefaultProbeSettings); }
  uint32_t Get(SettingIndex i) const { return values_[i].load(std::memory_order_relaxed); }
  void Set(SettingIndex i, uint32_t v) { values_[i].store(v & 0xFFFF, std::memory_order_relaxed); }
  std::array<uint32_t, kSettingCount> Snapshot() const {
    std::array<uint32_t, kSettingCount> out{};
    for (int i = 0; i < kSettingCount; ++i) out[i] = Get(static_cast<SettingIndex>(i));
    return out;
  }
  void Restore(const std::array<uint32_t, kSettingCount>& v) {
    for (int i = 0; i < kSettingCount; ++i) Set(static_cast<SettingIndex>(i), v[i]);
  }

 private:
  std::array<std::atomic<uint32_t>, kSettingCount> values_;
};

}  // namespace zl
