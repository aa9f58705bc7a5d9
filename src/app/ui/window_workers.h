// The window's side of its worker threads: their calls run on the window's thread, the window's
// thread waits for them while serving those calls, and the traces that report to the window are
// admitted, followed and, at the close, aborted and waited for. The bookkeeping of the traces is
// the toolkit-free TraceGate, which the headless window and the tests' fakes use too.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "core/window_port.h"
#include "probe/trace_gate.h"
#include "probe/trace_worker.h"

namespace zl {

class WindowWorkers : public TraceSink {
 public:
  // window: the object whose thread is the window's; port: where trace reports are shown.
  WindowWorkers(QObject* window, MainWindowPort& port);

  // Runs fn on the window's thread and returns when it has run (MainWindowPort's call).
  void Run(const std::function<void()>& fn);
  // Waits until done() is true; on the window's thread it serves the workers' calls meanwhile,
  // without user input (MainWindowPort's call).
  void Wait(const std::function<bool()>& done);

  // The trace the Traceroute button started, until its end report is handled.
  std::shared_ptr<TraceRequest> RunningTrace() const { return running_trace_; }
  void SetRunningTrace(std::shared_ptr<TraceRequest> trace) { running_trace_ = std::move(trace); }

  // The close: from here on no trace is admitted and no report is shown; every trace still
  // running is aborted and waited for, up to its last call, serving the workers meanwhile.
  void End();
  bool Ended() const { return ended_; }

  // TraceSink.
  bool OnTraceStart(const std::shared_ptr<TraceRequest>& request) override;
  void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) override;
  void PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) override;
  void OnTraceDone(const TraceRequest& request) override;
  void WaitServingWorkers(const std::function<bool()>& done) override { Wait(done); }

 private:
  // Handles events, without user input, until done(); it sleeps between events, so whatever
  // makes done() true must come with an event.
  void ServeUntil(const std::function<bool()>& done);

  QObject* window_;
  MainWindowPort& port_;
  TraceGate traces_;
  std::shared_ptr<TraceRequest> running_trace_;
  bool ended_ = false;  // reports of workers are dropped
};

}  // namespace zl
