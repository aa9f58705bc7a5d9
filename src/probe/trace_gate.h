// What a window keeps of the traces that report to it, without any toolkit: it admits a trace
// before its worker runs, refuses new ones once the window closes, aborts those still running,
// and lets a thread wait until a condition holds, woken whenever a worker's call has been
// served or a trace has made its last call.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "probe/trace_worker.h"

namespace zl {

class TraceGate {
 public:
  // wake: called (under the gate's lock) when a trace made its last call, for a waiting thread
  // that sleeps on something else than the gate's condition (a window's event loop).
  explicit TraceGate(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  // A trace about to run: false once the gate is closed, and the trace never runs.
  bool Admit(const std::shared_ptr<TraceRequest>& request);
  // A trace's last call (TraceSink::OnTraceDone): it touches its window no more.
  void Done(const TraceRequest& request);
  // Refuses every trace from now on and raises the abort flag of each one still running.
  void CloseAndAbort();
  bool Closed();
  // No admitted trace is still running.
  bool Idle();

  // Wakes the waits of other threads: after any call a worker made on the window's side.
  void Notify();
  // Blocks the calling thread until done() is true, testing it whenever Notify or Done wakes it.
  // done() runs under the gate's lock, so it must not call the gate.
  void Wait(const std::function<bool()>& done);
  // Blocks the calling thread until every admitted trace has made its last call.
  void WaitIdle();

 private:
  std::function<void()> wake_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<TraceRequest>> live_;
  bool closed_ = false;
};

}  // namespace zl
