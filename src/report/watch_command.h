// `zephlink --watch HOST`: the route watch in the terminal. It records exactly what the
// window's watch records, and shows the route as a table redrawn in place on a terminal, a line
// per round when the output is no terminal, or a line a minute with --quiet; Ctrl-C, SIGTERM or
// the end of --for ends it with the table as a summary. One watch per user: a second one asks
// the running one to show itself and ends with kExitWatchElsewhere.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "cli/command_line.h"
#include "platform/echo_service.h"
#include "platform/resolver.h"
#include "record/sample_sink.h"
#include "watch/watch_clock.h"
#include "watch/watch_options.h"

namespace zl {

inline constexpr int kExitWatchEnded = 0;
inline constexpr int kExitWatchUnreached = 3;   // no address, no echo, or nothing answered
inline constexpr int kExitWatchNotWritten = 4;  // the output did not reach standard output
inline constexpr int kExitWatchElsewhere = 6;   // another watch of this user runs

// What the terminal's watch runs on; RunWatch(line) fills it with the machine's own.
struct WatchCommandParts {
  EchoService* echo = nullptr;
  const Resolver* resolver = nullptr;
  SampleSink* record = nullptr;  // null: nothing recorded
  WatchClock* clock = nullptr;   // null: the system's
  std::string lock_folder;       // where the one-watch lock lives (WatchLockFolder)
  std::FILE* out = stdout;
  bool terminal = false;          // out is a terminal: the table redrawn in place
  std::function<size_t()> width;  // the terminal's width now (null: 80)
  // Its height now (null or 0: no limit): a table redrawn in place keeps within it, as lines
  // that scrolled off could not be drawn over.
  std::function<size_t()> height;
  // A descriptor that becomes readable to end the watch (the signals'); -1: none.
  int stop_fd = -1;
};

// The probe settings and the interval the watch runs with: the settings file's [Options], the
// interval of --interval (else `interval_ms`, the [Watch] section's), --for.
WatchOptions WatchOptionsFor(const CommandLine& line, const ProbeSettings& settings,
                             uint32_t interval_ms = kWatchDefaultIntervalMs);

// Runs the watch; the exit status.
int RunWatch(const CommandLine& line);
int RunWatch(const CommandLine& line, const WatchOptions& options, WatchCommandParts parts);

}  // namespace zl
