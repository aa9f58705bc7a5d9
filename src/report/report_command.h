// `zephlink --report`: the Link Test in the terminal, on the window's engine but with no
// display, printing the verdict (and on request the diagnostics' report) and ending with a
// status scripts can read. Ctrl-C stops it cleanly without printing a half report.
#pragma once

#include <string>

#include "report/command_line.h"

namespace zl {

// The report was made but did not reach standard output (a full disk, a closed pipe): told
// apart from a poor link, whose status is 1.
inline constexpr int kExitReportNotWritten = 4;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

// Runs the report and returns the process's exit status.
int RunReport(const CommandLine& line);

}  // namespace zl
