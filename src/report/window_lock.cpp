/*
 * The lock is held while depth_ is above 0; mu_ guards only the bookkeeping, so waiters sleep on
 * free_ until the depth is back at 0.
 */
#include "report/window_lock.h"

namespace zl {

void WindowLock::Lock() {
  std::unique_lock lock(mu_);
  const std::thread::id me = std::this_thread::get_id();
  if (owner_ == me) {
    ++depth_;
    return;
  }
  free_.wait(lock, [this] { return depth_ == 0; });
  owner_ = me;
  depth_ = 1;
}

void WindowLock::Unlock() {
  std::lock_guard lock(mu_);
  if (--depth_ == 0) {
    owner_ = {};
    free_.notify_all();
  }
}

int WindowLock::ReleaseIfHeld() {
  std::lock_guard lock(mu_);
  if (owner_ != std::this_thread::get_id()) return 0;
  const int depth = depth_;
  depth_ = 0;
  owner_ = {};
  free_.notify_all();
  return depth;
}

// Takes the count from ReleaseIfHeld: after 3 nested locks it restores 3, so the holder's Unlock
// calls still balance.
void WindowLock::Reacquire(int depth) {
  if (depth == 0) return;
  std::unique_lock lock(mu_);
  free_.wait(lock, [this] { return depth_ == 0; });
  owner_ = std::this_thread::get_id();
  depth_ = depth;
}

}  // namespace zl
