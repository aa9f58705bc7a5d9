// The two clocks a route watch reads: a steady one that paces the rounds, and the wall clock
// that stamps what it records. A suspend and resume shows as the two parting (the steady clock
// does not run while the machine sleeps); tests pass a clock of their own.
#pragma once

#include <cstdint>

namespace zl {

class WatchClock {
 public:
  virtual ~WatchClock() = default;
  virtual int64_t SteadyMs() = 0;
  // Milliseconds since 1970, UTC.
  virtual int64_t UtcMs() = 0;
  // Waits ms on the steady clock, or until stop_fd (-1: none) becomes readable: the watch's wait
  // while no echo is in flight.
  virtual void Wait(int64_t ms, int stop_fd);
};

// The system's steady and real-time clocks.
WatchClock& SystemWatchClock();

// The wall clock moved this much against the steady one between two looks: the clock jumped.
inline constexpr int64_t kClockJumpMs = 3000;

}  // namespace zl
