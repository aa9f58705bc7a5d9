// `zephlink --record HOST`: prints what the record holds of HOST over the last --since span, as
// text, CSV or JSON, without a window or a display. It only reads: the file and its folder are
// left exactly as they were, and a missing record is not made.
#pragma once

#include <cstdint>
#include <string>

#include "cli/command_line.h"

namespace zl {

inline constexpr int kExitRecordPrinted = 0;
inline constexpr int kExitNoRecord = 3;          // nothing of HOST in the span, or no record
inline constexpr int kExitRecordNotWritten = 4;  // the output did not reach standard output
inline constexpr int kExitRecordUnreadable = 5;  // damaged, unreadable, or a newer version's

// Prints the record of line.host from the program's record file; the exit status.
int RunRecord(const CommandLine& line);
// The same from record_file, up to now_ms (UTC).
int RunRecord(const CommandLine& line, const std::string& record_file, int64_t now_ms);

}  // namespace zl
