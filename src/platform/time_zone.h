// The local time zone's standard offset, as the time-zone information gives it.
#pragma once

namespace zl {

// Minutes to add to local standard time to get UTC (UTC = local + bias); daylight saving time
// is not taken into account.
long StandardBiasMinutes();

}  // namespace zl
