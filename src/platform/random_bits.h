// Numbers that someone off this host cannot guess: the echo identifiers and sequences a forged
// answer would have to carry.
#pragma once

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace zl {

// 16 bits the kernel draws at random.
inline uint16_t RandomSixteenBits() {
  uint16_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  // Only before the kernel's pool is ready at boot: the clock's low bits are still unknown to
  // anyone off this host.
  return static_cast<uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                               getpid());
}

}  // namespace zl
