// Standard output for the terminal's answers (the report, the record, --help, --version). A text
// that did not reach its reader is a failure of its own: never a silent success, never a verdict
// on the link. A reader that stops reading early (`| head`) is no failure: it has what it wanted.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zl {

// A write to a pipe whose reader has gone fails with EPIPE from now on, instead of ending the
// process without a word (the default of SIGPIPE). For the whole process: call it before the
// first write, and before any thread starts.
void IgnoreBrokenPipe();

// Writes text to stream and flushes it. Returns 0 when all of it was handed to the system, else
// the errno of the first failure.
int WriteAndFlush(std::FILE* stream, std::string_view text);

// How the writing of an answer ended.
enum class OutputEnd {
  kWritten,     // all of it
  kReaderGone,  // the pipe's reader closed it (EPIPE): the rest is not wanted
  kFailed,      // a full disk, a closed descriptor, an I/O error: said on standard error
};

// An answer written to a stream piece by piece, in blocks. Once the output has ended (its
// reader gone, or a failure) Write says so, so that the caller stops making the rest.
class AnswerOutput {
 public:
  AnswerOutput(std::FILE* stream, std::string_view program, std::string_view what);
  AnswerOutput(const AnswerOutput&) = delete;
  AnswerOutput& operator=(const AnswerOutput&) = delete;
  ~AnswerOutput() { Finish(); }

  // false once the output has ended.
  bool Write(std::string_view text);
  // Hands on what is held; on a failure says "<program>: could not write <what>: <reason>" on
  // standard error, once. The end, and the same on every later call.
  OutputEnd Finish();

 private:
  bool Flush();

  std::FILE* stream_;
  std::string program_, what_;
  std::string held_;
  OutputEnd end_ = OutputEnd::kWritten;
  bool ended_ = false;
  bool said_ = false;
};

// Writes text to standard output. On a failure says so on standard error, as
// "<program>: could not write <what>: <reason>", and returns false; true when the text was
// written or its reader went away before the end.
bool PrintToStandardOutput(std::string_view text, std::string_view program, std::string_view what);

}  // namespace zl
