// "Start watching when I log in": an XDG autostart entry ($XDG_CONFIG_HOME/autostart/, or
// ~/.config/autostart/) that starts the program in the tray, watching. The desktop reads the
// entry at log-in; the setting makes and removes it. The entry is the user's: 0600, and a folder
// made for it 0700.
#pragma once

#include <optional>
#include <string>

namespace zl {

inline constexpr char kAutostartFileName[] = "zephlink-watch.desktop";
// The option the entry starts the program with: the window in the tray (or minimised where the
// desktop has no tray), watching the drop-down's host.
inline constexpr char kStartInTrayOption[] = "--tray";

// The entry's text for the program at program_path (absolute); nullopt for a path that no entry
// can carry (a line break or another control character in it).
std::optional<std::string> AutostartEntryText(const std::string& program_path);

// Where the entry lies; empty when neither $XDG_CONFIG_HOME nor $HOME is set.
std::string AutostartEntryPath();

// Makes (on) or removes (off) the entry; true when the disk is as asked afterwards.
bool SetAutostartEntry(bool on, const std::string& program_path);

// Whether the entry is there.
bool AutostartEntryExists();

}  // namespace zl
