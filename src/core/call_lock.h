// What an in-memory control holds around each of its calls when several threads make them (the
// headless window's thread lock, a test's mutex), so that every call is one step, as each call
// of the window's controls is one step on the window's thread.
#pragma once

namespace zl {

class CallLock {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  ~CallLock() = default;
};

// Holds lock (if any) for a scope.
class HoldCallLock {
 public:
  explicit HoldCallLock(CallLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~HoldCallLock() {
    if (lock_) lock_->Unlock();
  }
  HoldCallLock(const HoldCallLock&) = delete;
  HoldCallLock& operator=(const HoldCallLock&) = delete;

 private:
  CallLock* lock_;
};

}  // namespace zl
