// Zephlink's settings file (ZEPHLINK.INI) and the reading of the server file (SERVER.CFG):
// the probe settings, the view mode, the window's placement, the column widths and the host
// drop-down with the game servers and the user's own hosts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/host_combo.h"
#include "core/probe_settings.h"
#include "core/result_list.h"

namespace zl {

// The window values as the file holds them: 16-bit numbers, Width and Height in dialog units,
// Left and Top in pixels relative to the work area (read back as signed).
struct WindowValues {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t left = 0;
  uint16_t top = 0;
  int16_t SignedLeft() const { return static_cast<int16_t>(left); }
  int16_t SignedTop() const { return static_cast<int16_t>(top); }
};

struct LoadedSettings {
  WindowValues window;  // all 0 unless the file names them
  std::array<std::optional<uint16_t>, kResultColumns> column_widths_du{};
};

struct SettingsFiles {
  std::string settings_file;
  std::string server_file;
};

// Fills the drop-down from both files and reads the options over the values in memory
// (settings and advanced keep theirs for absent keys). Selects "CurrentSelection" when an entry
// has that text.
LoadedSettings LoadSettings(const SettingsFiles& files, HostCombo& combo, ProbeSettings& settings,
                            std::atomic<uint16_t>& advanced);

// What a save writes besides the drop-down and the probe settings.
struct SaveValues {
  WindowValues window;  // Width and Height already in dialog units
  uint16_t advanced = 0;
  std::string current_text;
  std::array<uint16_t, kResultColumns> column_widths_du{};
};

// Writes the settings file. In simple mode Width and Height are left as they are.
void SaveSettings(const SettingsFiles& files, HostCombo& combo, const ProbeSettings& settings,
                  const SaveValues& values);

// The game server nearest in time zone to the local standard offset (bias in minutes, UTC =
// local + bias), or -1. Entries with offset 0 (and the user's hosts) take no part.
int SelectNearestServer(HostCombo& combo, long bias_minutes);

}  // namespace zl
