// The headless window's "window thread": a lock that its holder may take again, and that a
// wait of its holder gives up for the wait's time, as a window's wait keeps serving workers.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/call_lock.h"

namespace zl {

// It is the CallLock of the headless window's list and drop-down: each of their calls is a step
// on the window's thread.
class WindowLock : public CallLock {
 public:
  void Lock() override;
  void Unlock() override;
  // Gives the lock up entirely if the calling thread holds it; returns how often it held it.
  int ReleaseIfHeld();
  void Reacquire(int depth);

 private:
  std::mutex mu_;
  std::condition_variable free_;
  std::thread::id owner_;
  int depth_ = 0;
};

// Holds the window lock for a scope: one call "on the window thread".
class OnWindowThread {
 public:
  explicit OnWindowThread(WindowLock& lock) : lock_(lock) { lock_.Lock(); }
  ~OnWindowThread() { lock_.Unlock(); }
  OnWindowThread(const OnWindowThread&) = delete;
  OnWindowThread& operator=(const OnWindowThread&) = delete;

 private:
  WindowLock& lock_;
};

}  // namespace zl
