/*
 * Checks how a process is told apart from others by a number made from the boot, the process id
 * and the start time, the last parsed out of a stat line.
 */
#include "record/process_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace zl {
namespace {

// The start time is the 20th field after the last closing parenthesis. Counted from the first one,
// the "odd ) (name" line would give 18 instead of 42.
TEST(ProcessRunTest, TheStartTimeIsReadPastACommandOfBlanksAndParentheses) {
  const struct {
    const char* stat;
    std::optional<uint64_t> ticks;
  } cases[] = {
      {"1234 (zephlink) S 1 1234 1234 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 3 0 987654 1000 50",
       987654},
      {"1234 (odd ) (name) R 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 42 1000", 42},
      {"1234 (short) S 1 2 3", std::nullopt},
      {"1234 (bad) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 4x2 1000", std::nullopt},
      {"no parenthesis at all", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StartTicksFromStat(c.stat), c.ticks) << c.stat;
}

TEST(ProcessRunTest, EachProcessHasARunOfItsOwnAndKeepsIt) {
  const int64_t run = ProcessRun();
  EXPECT_GT(run, 0);
  EXPECT_EQ(ProcessRun(), run);
  const char kBoot[] = "8c3a3e4e-2d7d-4f0e-9c55-0d7c9c3b7a11";
  EXPECT_NE(RunOf(kBoot, 100, 5000), RunOf(kBoot, 101, 5000));
  EXPECT_NE(RunOf(kBoot, 100, 5000), RunOf(kBoot, 100, 5001)) << "a process id used again";
  // Process ids and start ticks can both recur after a reboot, so the boot must count too.
  EXPECT_NE(RunOf(kBoot, 100, 5000), RunOf("another boot", 100, 5000));
  EXPECT_EQ(RunOf(kBoot, 100, 5000), RunOf(kBoot, 100, 5000));
  // A child process is a process of its own.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The parent has already asked for its run, so the child inherits any value kept in memory and
  // must still answer with its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int64_t own = ProcessRun();
    (void)!write(pipe_fds[1], &own, sizeof own);
    // Leaves without returning into the test runner, which would otherwise go on in both
    // processes.
    _exit(0);
  }
  int64_t child_run = 0;
  ASSERT_EQ(read(pipe_fds[0], &child_run, sizeof child_run),
            static_cast<ssize_t>(sizeof child_run));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_GT(child_run, 0);
  EXPECT_NE(child_run, run);
}

}  // namespace
}  // namespace zl
