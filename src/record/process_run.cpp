#include "record/process_run.h"

#include <unistd.h>

#include <charconv>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

namespace zl {
namespace {

std::string ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[1024];
  in.read(buffer, sizeof buffer);
  text.assign(buffer, static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

std::optional<uint64_t> StartTicksFromStat(std::string_view stat) {
  // "pid (comm) state ppid ...": the command may hold blanks and parentheses, so the fields
  // are counted from the last ")". The state is field 3; the start time field 22.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  int field = 2;
  for (;;) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    ++field;
    const size_t end = std::min(rest.find(' '), rest.size());
    if (field == 22) {
      uint64_t ticks = 0;
      const auto [at, error] = std::from_chars(rest.data(), rest.data() + end, ticks);
      if (error != std::errc() || at != rest.data() + end) return std::nullopt;
      return ticks;
    }
    rest.remove_prefix(end);
  }
}

int64_t RunOf(std::string_view boot_id, int64_t pid, uint64_t start_ticks) {
  // FNV-1a over the three, kept to 63 bits.
  uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 0x100000001b3ULL;
    }
  };
  add(boot_id);
  add("/" + std::to_string(pid) + "/" + std::to_string(start_ticks));
  const int64_t run = static_cast<int64_t>(hash >> 1);
  return run == 0 ? 1 : run;
}

int64_t ProcessRun() {
  // Kept for the process that asked: a child made by fork() is a process of its own, and asks
  // afresh.
  static std::mutex mu;
  static pid_t asked_by = -1;
  static int64_t run = 0;
  std::lock_guard lock(mu);
  const pid_t pid = getpid();
  if (pid != asked_by) {
    std::string boot = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
    const auto ticks = StartTicksFromStat(ReadSmallFile("/proc/self/stat"));
    // Without /proc: the time of the first ask stands in for the start.
    const uint64_t start = ticks ? *ticks : static_cast<uint64_t>(std::time(nullptr));
    run = RunOf(boot, pid, start);
    asked_by = pid;
  }
  return run;
}

}  // namespace zl
