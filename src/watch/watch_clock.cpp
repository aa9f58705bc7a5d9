/*
 * Reads the system's steady and wall clocks in milliseconds, and waits on the steady one with a
 * poll that a readable descriptor cuts short.
 */
#include "watch/watch_clock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace zl {
namespace {

class SystemClock : public WatchClock {
 public:
  int64_t SteadyMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t UtcMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

void WatchClock::Wait(int64_t ms, int stop_fd) {
  const int64_t until = SteadyMs() + ms;
  // A signal does not end the wait; it goes on for what is left: of 1000 ms interrupted after 300,
  // poll gets 700. Zero or less returns at once.
  for (int64_t left = ms; left > 0; left = until - SteadyMs()) {
    pollfd fd{stop_fd, POLLIN, 0};
    const int ready = poll(&fd, stop_fd >= 0 ? 1 : 0, static_cast<int>(left));
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

WatchClock& SystemWatchClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace zl
