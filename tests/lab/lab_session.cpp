#include "lab/lab_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lab/command_runner.h"
#include "lab/lab_network.h"

namespace zl::lab {
namespace {

std::atomic<pid_t> g_tests_pid{0};
std::atomic<int> g_stop_signal{0};

// A stop asked for before the tests run (while the lab is being built, or between fork and
// the pid being known) is remembered and acted on afterwards, so the lab still comes down.
void ForwardSignal(int signal_number) {
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, signal_number);
  pid_t pid = g_tests_pid.load();
  if (pid > 0) kill(pid, signal_number);
}

void ForwardStopSignals() {
  struct sigaction forward {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &forward, nullptr);
}

bool ToolPresent(const char* tool) {
  return RunCommand({"/bin/sh", "-c", std::string("command -v ") + tool}, nullptr, 5000) == 0;
}

// Owns the built network: torn down when this goes out of scope. lab.sh also watches this
// process and tears down on its own should the process die without unwinding.
class BuiltLab {
 public:
  explicit BuiltLab(std::string name) : name_(std::move(name)) {
    up_ = RunCommand({"/bin/bash", LabNetwork::ScriptPath(), "up", name_, "--owner",
                      std::to_string(getpid()), "--responder", LabNetwork::ResponderPath()},
                     nullptr, 60000) == 0;
  }
  BuiltLab(const BuiltLab&) = delete;
  BuiltLab& operator=(const BuiltLab&) = delete;
  ~BuiltLab() {
    RunCommand({"/bin/bash", LabNetwork::ScriptPath(), "down", name_}, nullptr, 60000);
  }
  bool up() const { return up_; }

 private:
  std::string name_;
  bool up_ = false;
};

}  // namespace

std::string LabPrerequisitesMissing() {
  if (geteuid() != 0) return "lab tests need root (network namespaces)";
  for (const char* tool : {"ip", "nft", "dnsmasq", "ss", "ping", "bash"}) {
    if (!ToolPresent(tool)) return std::string("lab tests need ") + tool;
  }
  if (access(LabNetwork::ResponderPath().c_str(), X_OK) != 0) {
    return "lab tests need the echo responder " + LabNetwork::ResponderPath();
  }
  return "";
}

int RunTestsInNewLab(int argc, char** argv) {
  char self[PATH_MAX] = {};
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) {
    std::perror("lab: /proc/self/exe");
    return 1;
  }
  const std::string name = "zl" + std::to_string(getpid());
  ForwardStopSignals();
  BuiltLab lab(name);
  if (!lab.up()) {
    std::fprintf(stderr, "lab: could not build the test network %s\n", name.c_str());
    return 1;
  }
  if (int stop = g_stop_signal.load()) return 128 + stop;
  std::vector<std::string> args = {"ip", "netns", "exec", name + "-c", self};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  std::vector<char*> exec_args;
  for (std::string& a : args) exec_args.push_back(a.data());
  exec_args.push_back(nullptr);

  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    setenv(LabNetwork::kNameVariable, name.c_str(), 1);
    execvp("ip", exec_args.data());
    _exit(127);
  }
  g_tests_pid.store(pid);
  if (int stop = g_stop_signal.load()) kill(pid, stop);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_tests_pid.store(0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace zl::lab
