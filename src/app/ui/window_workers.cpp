#include "app/ui/window_workers.h"

#include <QCoreApplication>
#include <QThread>

#include "app/ui/window_thread.h"
#include "probe/probe_command.h"

namespace zl {

WindowWorkers::WindowWorkers(QObject* window, MainWindowPort& port)
    : window_(window),
      port_(port),
      // A trace's last call wakes a wait on the window's thread with an event.
      traces_([window] { QMetaObject::invokeMethod(window, [] {}, Qt::QueuedConnection); }) {}

void WindowWorkers::Run(const std::function<void()>& fn) {
  if (QThread::currentThread() == window_->thread()) {
    fn();
    return;
  }
  RunOnThreadOf(window_, [&] {
    fn();
    // A worker's call may be what a wait on another thread is waiting for.
    traces_.Notify();
  });
}

void WindowWorkers::Wait(const std::function<bool()>& done) {
  if (QThread::currentThread() == window_->thread()) {
    ServeUntil(done);
    return;
  }
  traces_.Wait(done);
}

void WindowWorkers::ServeUntil(const std::function<bool()>& done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
}

void WindowWorkers::End() {
  // Marked before the wait: the end report of an aborted trace, served during it, changes
  // neither the status line nor the buttons.
  ended_ = true;
  traces_.CloseAndAbort();
  ServeUntil([this] { return traces_.Idle(); });
  running_trace_.reset();
}

bool WindowWorkers::OnTraceStart(const std::shared_ptr<TraceRequest>& request) {
  return traces_.Admit(request);
}

void WindowWorkers::OnTraceDone(const TraceRequest& request) { traces_.Done(request); }

void WindowWorkers::OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) {
  Run([&] {
    if (ended_) return;
    running_trace_ = request;
    OnTraceHop(port_, hop);
  });
}

void WindowWorkers::PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) {
  QMetaObject::invokeMethod(
      window_,
      [this, request, end_code] {
        if (ended_) return;
        OnTraceEnd(port_, end_code);
        if (running_trace_ == request) running_trace_.reset();
      },
      Qt::QueuedConnection);
}

}  // namespace zl
