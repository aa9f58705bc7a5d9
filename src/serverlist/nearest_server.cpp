#include "serverlist/nearest_server.h"

#include <algorithm>
#include <cstdint>

namespace zl {

int SelectNearestServer(HostCombo& combo, long bias_minutes) {
  long local = bias_minutes / -60;
  // Zones east of +12 (up to +14) have no place on the circle of -12..+12; they count from the
  // nearest end, so a +13 zone is as near to +12 as a +12 zone would be.
  if (local > 12) local = 12;
  if (local < -12) local = -12;
  int best = 24, chosen = -1;
  for (int i = combo.Count() - 1; i >= 0; --i) {
    int offset = static_cast<int16_t>(combo.Entry(i).data >> 16);
    if (offset == 0) continue;
    if (offset > 12 || offset < -12) continue;  // not on the circle: no distance to measure
    int forward = static_cast<int>(((local - offset) % 25 + 25) % 25);
    int distance = std::min(forward, 25 - forward);
    if (distance < best) {
      best = distance;
      chosen = i;
      combo.SetCurrentSelection(i);
    }
  }
  return chosen;
}

}  // namespace zl
