// `zephlink --report`: the Link Test in the terminal, on the window's engine but with no
// display, printing the verdict (and on request the diagnostics' report) and ending with a
// status scripts can read. Ctrl-C stops it cleanly without printing a half report.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "platform/profile_file.h"
#include "platform/resolver.h"

namespace zl {

// The report was made but did not reach standard output (a full disk, a closed pipe): told
// apart from a poor link, whose status is 1.
inline constexpr int kExitReportNotWritten = 4;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

// The family the report reaches a name over: -4 or -6 as asked, else what the settings file's
// "Prefer IPv6" says.
AddressFamily ReportFamily(const CommandLine& line, const ProfileFile& settings_file);

// The line that follows "DNS lookup failed" when -4 or -6 narrowed the lookup; empty otherwise.
std::string FamilyFailureNote(const CommandLine& line, uint32_t ping_status);

// Runs the report and returns the process's exit status.
int RunReport(const CommandLine& line);

}  // namespace zl
