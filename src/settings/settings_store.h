// Zephlink's settings file (ZEPHLINK.INI): the probe settings, the view mode, the window's
// placement, the column widths and the host drop-down, which a load fills with the game servers
// of the server file (SERVER.CFG, serverlist/server_file.h) and the user's own hosts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/data_files.h"
#include "core/host_combo.h"
#include "core/probe_settings.h"
#include "core/result_list.h"
#include "platform/profile_file.h"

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

// Fills the drop-down from both files and reads the options over the values in memory
// (settings and advanced keep theirs for absent keys). Selects "CurrentSelection" when an entry
// has that text. Each file is read once.
LoadedSettings LoadSettings(const DataFiles& files, HostCombo& combo, ProbeSettings& settings,
                            std::atomic<uint16_t>& advanced);
// The same from the files' contents in memory.
LoadedSettings LoadSettings(const ProfileFile& settings_file, const ProfileFile& server_file,
                            HostCombo& combo, ProbeSettings& settings,
                            std::atomic<uint16_t>& advanced);

// What a save writes besides the drop-down and the probe settings.
struct SaveValues {
  WindowValues window;  // Width and Height already in dialog units
  uint16_t advanced = 0;
  std::string current_text;
  std::array<uint16_t, kResultColumns> column_widths_du{};
};

// Writes the settings file as one new file that replaces the old one at once, keeping every
// line the program does not own. In simple mode Width and Height are left as they are. False
// when the old file could not be read or the new one not written; the old one then stays.
bool SaveSettings(const DataFiles& files, HostCombo& combo, const ProbeSettings& settings,
                  const SaveValues& values);
// The same into the settings file's contents in memory.
void SaveSettings(ProfileFile& settings_file, HostCombo& combo, const ProbeSettings& settings,
                  const SaveValues& values);

// A user's host text is saved only when it has text and fits on one line of the file; an empty
// one would end the list for the next load.
bool IsStorableHostText(const std::string& text);

}  // namespace zl
