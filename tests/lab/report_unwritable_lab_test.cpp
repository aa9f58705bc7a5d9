// `zephlink --report` whose standard output takes nothing (a full device): the Link Test runs,
// then the program says the report could not be written and ends with status 4, not with the
// verdict's status. A pipe whose reader has gone (`| head` after its lines) is no failure: the
// program ends quietly with the verdict's status, not killed by the broken pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "lab/lab_test_fixture.h"

namespace zl::lab {
namespace {

const std::string kProgram = std::string(ZL_BINARY_DIR) + "/zephlink";

// Runs the program with no display, its standard output on `out`, and gives its exit status (-1
// when a signal ended it or it ran past two minutes) and what it said on standard error.
int RunWithOutput(const std::vector<std::string>& options, int out, std::string* said) {
  std::vector<std::string> argv = {
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", kProgram};
  argv.insert(argv.end(), options.begin(), options.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // As a shell starts it: a broken pipe would end it unless it sees to that itself.
    signal(SIGPIPE, SIG_DFL);
    dup2(out, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(errors[1]);
  said->clear();
  char buf[4096];
  ssize_t n;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Standard error stays open until the program ends; a hung program is killed at the deadline.
  std::jthread guard([pid, deadline](std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any woken;
    std::unique_lock lock(mu);
    woken.wait_until(lock, stop, deadline, [] { return false; });  // the stop or the deadline
    if (!stop.stop_requested()) kill(pid, SIGKILL);
  });
  while ((n = read(errors[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) said->append(buf, static_cast<size_t>(n));
  close(errors[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  guard.request_stop();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using ReportUnwritableLabTest = LabTestFixture;

TEST_F(ReportUnwritableLabTest, AReportThatCannotBeWrittenSaysSoWithItsOwnStatus) {
  ASSERT_TRUE(lab_->SetServerDelay(20));
  const std::string full_reason = std::strerror(ENOSPC);
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"text to a full device", {"--report", "server.lab.example"}},
      {"JSON to a full device", {"--report", "--json", "server.lab.example"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    std::string said;
    const int status = RunWithOutput(c.options, out, &said);
    close(out);
    EXPECT_EQ(status, 4) << said;
    EXPECT_EQ(said, "zephlink: could not write the report: " + full_reason + "\n");
  }
}

TEST_F(ReportUnwritableLabTest, AReaderThatLeavesEarlyGetsTheVerdictsStatusQuietly) {
  ASSERT_TRUE(lab_->SetServerDelay(20));
  // The verdict's status, as a reader that reads it all sees it.
  const int all_read = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(all_read, 0);
  std::string said;
  const int verdict = RunWithOutput({"--report", "server.lab.example"}, all_read, &said);
  close(all_read);
  ASSERT_TRUE(verdict == 0 || verdict == 1) << verdict << " " << said;

  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  EXPECT_EQ(RunWithOutput({"--report", "server.lab.example"}, fds[1], &said), verdict);
  close(fds[1]);
  EXPECT_EQ(said, "");
}

// No network needed: the help's one write, into a pipe whose reader has gone, is no failure.
TEST(TerminalAnswerTest, HelpIntoAPipeNobodyReadsEndsQuietly) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  std::string said;
  const int status = RunWithOutput({"--help"}, fds[1], &said);
  close(fds[1]);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace zl::lab
