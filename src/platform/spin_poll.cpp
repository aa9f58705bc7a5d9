#include "platform/spin_poll.h"

#include <sched.h>
#include <time.h>

#include <algorithm>

namespace zl {
namespace {

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

int SpinPoll(pollfd* fds, nfds_t count, int timeout_ms, int64_t spin_us) {
  if (timeout_ms >= 0) spin_us = std::min<int64_t>(spin_us, int64_t{timeout_ms} * 1000);
  if (spin_us <= 0) return poll(fds, count, timeout_ms);
  const int64_t start = NowUs();
  int64_t spent = 0;
  for (;;) {
    const int ready = poll(fds, count, 0);
    if (ready != 0) return ready;
    spent = NowUs() - start;
    if (spent >= spin_us) break;
    // On a busy machine the process this one waits for may be queued for this very core.
    sched_yield();
  }
  if (timeout_ms < 0) return poll(fds, count, -1);
  return poll(fds, count, static_cast<int>(std::max<int64_t>(0, timeout_ms - spent / 1000)));
}

}  // namespace zl
