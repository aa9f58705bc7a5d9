// The game server the drop-down starts on when no saved selection names one: the nearest in
// time zone.
#pragma once

#include "core/host_combo.h"

namespace zl {

// The game server nearest in time zone to the local standard offset (bias in minutes, UTC =
// local + bias), or -1. Entries with offset 0 (and the user's hosts) take no part.
int SelectNearestServer(HostCombo& combo, long bias_minutes);

}  // namespace zl
