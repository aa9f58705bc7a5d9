#include "watch/autostart_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/private_files.h"
#include "platform/profile_file.h"

namespace zl {
namespace {

// The Desktop Entry rules for an argument of Exec: quoted when it holds a character the
// launcher gives a meaning to, with ", `, $ and \ escaped by a backslash inside the quotes; "%"
// doubled, as field codes start with it. Then the value as a whole escapes each backslash again.
std::string ExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
  std::string quoted;
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  if (quote) quoted += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (quote) quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
  return "";
}

}  // namespace

std::optional<std::string> AutostartEntryText(const std::string& program_path) {
  for (unsigned char c : program_path)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zephlink route watch\n"
         "Comment=Watch the route to the game server from log-in\n"
         "Exec=" +
         ExecArgument(program_path) + " " + kStartInTrayOption +
         "\n"
         "Icon=zephlink\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string AutostartEntryPath() {
  const std::string base = ConfigHome();
  return base.empty() ? "" : base + "/autostart/" + kAutostartFileName;
}

bool SetAutostartEntry(bool on, const std::string& program_path) {
  const std::string path = AutostartEntryPath();
  if (path.empty()) return false;
  if (!on) return std::remove(path.c_str()) == 0 || errno == ENOENT;
  const std::optional<std::string> text = AutostartEntryText(program_path);
  if (!text) return false;
  const std::string base = ConfigHome();
  if (!MakePrivateFolder(base) || !MakePrivateFolder(base + "/autostart")) return false;
  return ReplaceFileAtomically(path, *text);
}

bool AutostartEntryExists() {
  const std::string path = AutostartEntryPath();
  return !path.empty() && FileExists(path);
}

}  // namespace zl
