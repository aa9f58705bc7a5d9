// Output that does not reach its reader is seen and told, whatever stood in the way.
#include "report/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace zl {
namespace {

// A stream on the write end of a pipe whose read end is already closed.
std::FILE* ClosedPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  close(fds[0]);
  return fdopen(fds[1], "w");
}

TEST(TerminalOutputTest, AFailedWriteGivesItsReason) {
  IgnoreBrokenPipe();
  const std::string small = "Link to game.example is excellent.\n";
  // Larger than any stdio buffer: fails in the write itself rather than in the flush.
  const std::string large(1 << 20, 'x');
  const struct {
    const char* name;
    std::function<std::FILE*()> open;
    int error;
  } cases[] = {
      {"a full device", [] { return std::fopen("/dev/full", "w"); }, ENOSPC},
      {"a pipe nobody reads", ClosedPipe, EPIPE},
  };
  for (const auto& c : cases) {
    for (const std::string* text : {&small, &large}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(text->size()) + " bytes");
      std::FILE* stream = c.open();
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(WriteAndFlush(stream, *text), c.error);
      std::fclose(stream);
    }
  }
}

TEST(TerminalOutputTest, AWriteThatArrivesIsNoFailure) {
  const auto path =
      std::filesystem::temp_directory_path() / ("zl-output-" + std::to_string(getpid()));
  std::FILE* stream = std::fopen(path.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(WriteAndFlush(stream, "one\n"), 0);
  EXPECT_EQ(WriteAndFlush(stream, ""), 0);
  std::fclose(stream);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\n");
  std::filesystem::remove(path);
}

// Standard output on a full device (or another descriptor) for the length of one call.
class FullStandardOutput {
 public:
  FullStandardOutput() : FullStandardOutput(open("/dev/full", O_WRONLY | O_CLOEXEC)) {}
  // Takes fd over.
  explicit FullStandardOutput(int fd) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~FullStandardOutput() {
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(TerminalOutputTest, SaysOnStandardErrorWhatCouldNotBeWrittenAndWhy) {
  bool printed = true;
  ::testing::internal::CaptureStderr();
  {
    FullStandardOutput full;
    printed = PrintToStandardOutput("Link to game.example is poor.\n", "zephlink", "the report");
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(printed);
  EXPECT_EQ(said,
            "zephlink: could not write the report: " + std::string(std::strerror(ENOSPC)) + "\n");
}

// The write end of a pipe whose reader has already gone, as `| head` leaves it.
int ClosedPipeEnd() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  close(fds[0]);
  return fds[1];
}

// A reader that closes the pipe has what it wanted: no failure, no word, whatever the size; a
// full device is a failure, said once, however many pieces were written after it.
TEST(TerminalOutputTest, AReaderThatLeavesIsNoFailureAFullDeviceIs) {
  IgnoreBrokenPipe();
  const std::string large(1 << 20, 'x');
  for (const std::string& text : {std::string("one line\n"), large}) {
    SCOPED_TRACE(text.size());
    bool printed = false;
    ::testing::internal::CaptureStderr();
    {
      FullStandardOutput gone(ClosedPipeEnd());
      printed = PrintToStandardOutput(text, "zephlink", "the report");
    }
    EXPECT_TRUE(printed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    OutputEnd end = OutputEnd::kWritten;
    ::testing::internal::CaptureStderr();
    {
      FullStandardOutput full;
      AnswerOutput out(stdout, "zephlink", "the record");
      for (int piece = 0; piece < 100 && out.Write(text); ++piece) {
      }
      // A large text has reached the device already, and the failure is known.
      if (text.size() > 65536) {
        EXPECT_FALSE(out.Write("more"));
      }
      end = out.Finish();
    }
    EXPECT_EQ(end, OutputEnd::kFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zephlink: could not write the record: " + std::string(std::strerror(ENOSPC)) + "\n");
  }
}

}  // namespace
}  // namespace zl
