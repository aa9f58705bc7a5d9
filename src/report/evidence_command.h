// `zephlink --record HOST --since D --html | --text [-o FILE]`: the support desk's report of the
// span, written to standard output or into FILE (whole or not at all).
#pragma once

#include <cstdint>
#include <string>

#include "cli/command_line.h"
#include "record/record_reader.h"

namespace zl {

// Writes the report of line.host over [now_ms - line.since_ms, now_ms] from an open reader;
// the exit status of --record (record_command.h).
int RunEvidence(const CommandLine& line, RecordReader& reader, const std::string& record_file,
                int64_t now_ms);

}  // namespace zl
