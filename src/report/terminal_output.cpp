#include "report/terminal_output.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zl {

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

int WriteAndFlush(std::FILE* stream, std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return errno ? errno : EIO;
  if (std::fflush(stream) != 0) return errno ? errno : EIO;
  // A failure of an earlier write to the same stream that this one did not see.
  if (std::ferror(stream)) return EIO;
  return 0;
}

bool PrintToStandardOutput(std::string_view text, std::string_view program, std::string_view what) {
  const int error = WriteAndFlush(stdout, text);
  if (error == 0) return true;
  const std::string line = std::string(program) + ": could not write " + std::string(what) + ": " +
                           std::strerror(error) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace zl
