// Standard output for the terminal's answers (the report, --help, --version). A text that did not
// reach its reader is a failure of its own: never a silent success, never a verdict on the link.
#pragma once

#include <cstdio>
#include <string_view>

namespace zl {

// A write to a pipe whose reader has gone fails with EPIPE from now on, instead of ending the
// process without a word (the default of SIGPIPE). For the whole process: call it before the
// first write, and before any thread starts.
void IgnoreBrokenPipe();

// Writes text to stream and flushes it. Returns 0 when all of it was handed to the system, else
// the errno of the first failure.
int WriteAndFlush(std::FILE* stream, std::string_view text);

// Writes text to standard output. On a failure says so on standard error, as
// "<program>: could not write <what>: <reason>", and returns false.
bool PrintToStandardOutput(std::string_view text, std::string_view program, std::string_view what);

}  // namespace zl
