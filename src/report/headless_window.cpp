#include "report/headless_window.h"

#include <algorithm>

#include "core/command_ids.h"
#include "probe/probe_command.h"

namespace zl {

HeadlessWindow::HeadlessWindow(NetServices net)
    : net_(net), engine_(*this, settings_, poll_, net) {}

HeadlessWindow::~HeadlessWindow() {
  engine_.Shutdown();
  traces_.CloseAndAbort();
  traces_.WaitIdle();
}

bool HeadlessWindow::Start() { return engine_.Start(); }

std::string HeadlessWindow::LastStatus() {
  OnWindowThread on(window_lock_);
  return last_status_;
}

void HeadlessWindow::SetStatusText(const std::string& text, bool) {
  RunOnWindowThread([&] {
    last_status_ = text;
    if (on_status) on_status(text);
  });
}

void HeadlessWindow::EnableToolbarButton(CommandId command, bool enable) {
  RunOnWindowThread([&] {
    std::erase(disabled_buttons_, command);
    if (!enable) disabled_buttons_.push_back(command);
  });
}

bool HeadlessWindow::IsToolbarButtonEnabled(CommandId command) {
  bool enabled = true;
  RunOnWindowThread([&] {
    enabled = std::find(disabled_buttons_.begin(), disabled_buttons_.end(), command) ==
              disabled_buttons_.end();
  });
  return enabled;
}

void HeadlessWindow::SetToolbarButtonImage(CommandId, int) {}

void HeadlessWindow::SendCommand(CommandId command) {
  // The only command the logic sends is the Poll button's, to stop polling before a probe.
  if (command == CommandId::kPoll) engine_.TogglePolling();
}

void HeadlessWindow::RunOnWindowThread(const std::function<void()>& fn) {
  {
    OnWindowThread on(window_lock_);
    fn();
  }
  // A call may be what a wait on another thread is waiting for.
  traces_.Notify();
}

void HeadlessWindow::WaitServingWorkers(const std::function<bool()>& done) {
  // A wait inside a call on the window thread lets the workers in meanwhile, as a window's
  // wait keeps serving them; what the caller read before may have changed after it.
  const int depth = window_lock_.ReleaseIfHeld();
  traces_.Wait(done);
  window_lock_.Reacquire(depth);
}

bool HeadlessWindow::OnTraceStart(const std::shared_ptr<TraceRequest>& request) {
  return traces_.Admit(request);
}

void HeadlessWindow::OnHop(const std::shared_ptr<TraceRequest>&, const HopReport& hop) {
  RunOnWindowThread([&] {
    if (!traces_.Closed()) OnTraceHop(*this, hop);
  });
}

void HeadlessWindow::PostEnd(const std::shared_ptr<TraceRequest>&, uint32_t end_code) {
  // Handled before the trace counts as finished, as a window's queue handles it before any call
  // made after the trace's end.
  RunOnWindowThread([&] {
    if (!traces_.Closed()) OnTraceEnd(*this, end_code);
  });
}

void HeadlessWindow::OnTraceDone(const TraceRequest& request) { traces_.Done(request); }

}  // namespace zl
