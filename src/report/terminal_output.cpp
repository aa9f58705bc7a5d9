/*
 * Gathers the pieces of an answer and hands them to a stdio stream in blocks. Write goes to Flush
 * once a block is full and Finish sends the rest, both through WriteAndFlush, whose errno value
 * tells a reader that left from a real failure. The first failure is final: later calls write
 * nothing more and Finish keeps returning the same end.
 */
#include "report/terminal_output.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zl {
namespace {

constexpr size_t kBlock = 64 * 1024;

}  // namespace

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

int WriteAndFlush(std::FILE* stream, std::string_view text) {
  // Cleared first, so that a short write that sets no errno is reported as EIO, not as a stale
  // value.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return errno ? errno : EIO;
  if (std::fflush(stream) != 0) return errno ? errno : EIO;
  // A failure of an earlier write to the same stream that this one did not see.
  if (std::ferror(stream)) return EIO;
  return 0;
}

AnswerOutput::AnswerOutput(std::FILE* stream, std::string_view program, std::string_view what)
    : stream_(stream), program_(program), what_(what) {}

bool AnswerOutput::Write(std::string_view text) {
  if (ended_) return false;
  held_.append(text);
  return held_.size() < kBlock || Flush();
}

bool AnswerOutput::Flush() {
  if (ended_) return false;
  const int error = WriteAndFlush(stream_, held_);
  // Emptied on failure too, since the text is never retried.
  held_.clear();
  if (error == 0) return true;
  ended_ = true;
  end_ = error == EPIPE ? OutputEnd::kReaderGone : OutputEnd::kFailed;
  if (end_ == OutputEnd::kFailed && !said_) {
    said_ = true;
    const std::string line =
        program_ + ": could not write " + what_ + ": " + std::strerror(error) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return false;
}

OutputEnd AnswerOutput::Finish() {
  if (!ended_) {
    Flush();
    if (!ended_) ended_ = true;
  }
  return end_;
}

bool PrintToStandardOutput(std::string_view text, std::string_view program, std::string_view what) {
  AnswerOutput out(stdout, program, what);
  out.Write(text);
  return out.Finish() != OutputEnd::kFailed;
}

}  // namespace zl
