// The host the window's drop-down would show at start-up, for a report run without a HOST: the
// saved selection of ZEPHLINK.INI, else the game server of SERVER.CFG nearest in time zone.
// Both files are only read.
#pragma once

#include <string>

#include "core/data_files.h"
#include "core/host_combo.h"

namespace zl {

// Fills combo from the files and returns its text ("" when it has none). bias_minutes is the
// local standard offset (UTC = local + bias).
std::string DropDownHost(const DataFiles& files, HostCombo& combo, long bias_minutes);

}  // namespace zl
