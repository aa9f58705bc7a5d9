// Whether a process or thread sleeps in a wait that only its descriptors end: the waits of the
// probe helper and its client look a moment without sleeping, and their tests check that they
// do go to sleep afterwards, by what the kernel says the task is doing.
#pragma once

#include <sys/syscall.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zl::test {

// `task`: "/proc/PID" or "/proc/self/task/TID". True while it sleeps in poll() with no time-out
// (ppoll() with none, where there is no poll); false while it runs or waits otherwise.
inline bool SleepsInPollWithoutTimeOut(const std::string& task) {
  std::ifstream file(task + "/syscall");
  std::string line;
  if (!std::getline(file, line)) return false;
  std::istringstream words(line);
  long number = -1;
  std::string fds, count;
  unsigned long long timeout = 0;
  if (!(words >> number >> fds >> count >> std::hex >> timeout)) return false;  // "running"
#ifdef SYS_poll
  // poll()'s time-out is an int: -1, however the kernel prints the register.
  if (number == SYS_poll) return static_cast<int>(static_cast<unsigned>(timeout)) == -1;
#endif
  return number == SYS_ppoll && timeout == 0;
}

}  // namespace zl::test
