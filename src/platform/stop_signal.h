// A request to stop that a blocking wait can watch: a flag to look at between steps, and a
// descriptor that poll() sees readable from the moment the stop is raised, so a wait on a socket
// ends at once instead of at its time-out.
#pragma once

#include <atomic>

namespace zl {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Any thread; raising twice is raising once.
  void Raise();
  bool Raised() const { return raised_.load(); }
  // Readable once raised; -1 when the system gave no descriptor (the flag still works).
  int fd() const { return fd_; }

 private:
  std::atomic<bool> raised_{false};
  int fd_ = -1;
};

// For waits that may or may not be stoppable.
inline bool StopRaised(const StopSignal* stop) { return stop != nullptr && stop->Raised(); }
inline int StopFd(const StopSignal* stop) { return stop != nullptr ? stop->fd() : -1; }

}  // namespace zl
