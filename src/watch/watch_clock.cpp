#include "watch/watch_clock.h"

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

WatchClock& SystemWatchClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace zl
