/*
 * Keeps the admitted traces in one list under a mutex: Admit adds, Done removes and wakes the
 * waits, CloseAndAbort bars newcomers.
 */
#include "probe/trace_gate.h"

namespace zl {

bool TraceGate::Admit(const std::shared_ptr<TraceRequest>& request) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  live_.push_back(request);
  return true;
}

void TraceGate::Done(const TraceRequest& request) {
  std::lock_guard lock(mu_);
  std::erase_if(live_, [&](const auto& t) { return t.get() == &request; });
  // Both wakes happen under the lock, so whoever sees the trace gone is no longer needed by it.
  if (wake_) wake_();
  cv_.notify_all();
}

void TraceGate::CloseAndAbort() {
  std::vector<std::shared_ptr<TraceRequest>> running;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Copied under the same lock that closes the gate, so no trace slips in between unaborted; the
    // copies keep the requests alive once unlocked.
    running = live_;
  }
  for (const auto& trace : running) trace->flags.fetch_or(kTraceAbort);
}

bool TraceGate::Closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

bool TraceGate::Idle() {
  std::lock_guard lock(mu_);
  return live_.empty();
}

void TraceGate::Notify() {
  // Taking the lock keeps this wake from falling between a waiter's test and its sleep, where it
  // would be lost.
  std::lock_guard lock(mu_);
  cv_.notify_all();
}

void TraceGate::Wait(const std::function<bool()>& done) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, done);
}

void TraceGate::WaitIdle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return live_.empty(); });
}

}  // namespace zl
