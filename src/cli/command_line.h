// What the command line asks of Zephlink: the window (the default), the help or version text,
// the Link Test report in the terminal, the record of a host, or a watch of a host's route. Read
// before any window system is touched, so the terminal answers work without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/resolver.h"

namespace zl {

inline constexpr int kExitUsage = 2;
inline constexpr int64_t kDefaultRecordSinceMs = 24LL * 60 * 60 * 1000;
inline constexpr const char* kDefaultRecordSinceText = "24h";

struct CommandLine {
  enum class Mode { kWindow, kHelp, kVersion, kReport, kRecord, kWatch, kError };
  Mode mode = Mode::kWindow;
  // --report: the host to test (empty: the drop-down's host), and the output's choices.
  // --record: the host whose record to print.
  std::string host;
  bool extended = false;
  // --report: -4 (kOnlyV4) or -6 (kOnlyV6), for a host given as a name; none: the settings'
  // "Prefer IPv6".
  std::optional<AddressFamily> family;
  bool json = false;     // --report or --record
  bool csv = false;      // --record
  bool summary = false;  // --record: the figures and the hours' table alone (--summary)
  // --watch: the interval between rounds (--interval, in seconds as typed; nullopt: the
  // [Watch] Interval, else 1 s), how long to watch (--for; 0: until Ctrl-C), and --quiet (a line a
  // minute).
  std::optional<uint32_t> interval_ms;
  int64_t for_ms = 0;
  bool quiet = false;
  // --record: how far back from now (--since; a day unless told).
  int64_t since_ms = kDefaultRecordSinceMs;
  // The span as it was typed (the default as the help names it), for the messages about it.
  std::string since_text = kDefaultRecordSinceText;
  // kError: what was wrong, in a sentence.
  std::string error;
  // kWindow: started at log-in by the autostart entry (--tray): the window watches the
  // drop-down's host from the tray, or minimised where the desktop has none.
  bool tray = false;
  // kWindow: the window system's own options (-platform, -style, ...), for the toolkit.
  std::vector<std::string> window_system_args;
};

// "0.5", "2", "1.25" seconds to milliseconds (0.2 s to 60 s, to the millisecond); nullopt for
// anything else.
std::optional<uint32_t> ParseWatchInterval(const std::string& text);

// Reads the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help, with the program's name as it was called.
std::string HelpText(const std::string& program);
// The text of --version.
std::string VersionText();

}  // namespace zl
