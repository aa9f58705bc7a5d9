// The route watch's time between rounds: what the settings accept and what the watch runs at,
// kept in one place for both.
#pragma once

#include <cstdint>

namespace zl {

inline constexpr uint32_t kWatchDefaultIntervalMs = 1000;
inline constexpr uint32_t kWatchMinIntervalMs = 200;
inline constexpr uint32_t kWatchMaxIntervalMs = 60000;

}  // namespace zl
