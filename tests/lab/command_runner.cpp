/*
 * Starts a program in a forked child, gathers its standard output through a pipe and turns its end
 * into an exit code or -1. One deadline covers both reading the output and waiting for the exit.
 * Two small owners, one for a descriptor and one for the child, clean up on early returns.
 */
#include "lab/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zl::lab {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }
  int get() const { return fd_; }
  // Setting -1 keeps the destructor from closing the same number twice, when it may already belong
  // to another file.
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reaps the child on every path out of RunCommand, killing it first if it still runs.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    // A reaped child is marked -1, and kill with -1 would signal every process we may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  // The exit status (as waitpid gives it), blocking.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }
  // Waits until the deadline at most; false when it still runs (the destructor then kills it).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline, int* status) {
    for (;;) {
      pid_t done = waitpid(pid_, status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return true;
      }
      if (done < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      usleep(5000);
    }
  }

 private:
  pid_t pid_;
};

}  // namespace

int RunCommand(const std::vector<std::string>& argv, std::string* output, int timeout_ms) {
  if (argv.empty()) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    dup2(write_end.get(), STDOUT_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the exit handlers and buffered output copied
    // from the parent.
    _exit(127);
  }
  ChildProcess child(pid);
  // While the parent held a write end, read would never report end of output.
  write_end.Reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return -1;  // child killed on the way out
    pollfd pfd{read_end.get(), POLLIN, 0};
    int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout goes back to the check at the top, which returns -1.
    if (ready <= 0) continue;
    ssize_t n = read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of output
    if (output != nullptr) output->append(buffer, static_cast<size_t>(n));
  }
  // A child can close its output and keep running, so the wait needs the deadline too.
  int status = 0;
  if (!child.WaitUntil(deadline, &status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zl::lab
