// What the subsystems' logic needs of the main window: its result list, host drop-down,
// status line and toolbar, the window's commands, and a wait that keeps serving workers.
// The main window implements it; every call may come from a worker thread and is then carried
// out on the window's thread before it returns. Tests implement it in memory.
#pragma once

#include <functional>

#include "core/command_ids.h"
#include "core/host_combo.h"
#include "core/result_list.h"
#include "core/status_line.h"

namespace zl {

class MainWindowPort : public StatusLine {
 public:
  virtual ResultList& List() = 0;
  virtual HostCombo& Combo() = 0;
  virtual void EnableToolbarButton(CommandId command, bool enable) = 0;
  virtual bool IsToolbarButtonEnabled(CommandId command) = 0;
  virtual void SetToolbarButtonImage(CommandId command, int image) = 0;
  // Runs a window command (as a click would) and returns when it is done.
  virtual void SendCommand(CommandId command) = 0;
  // Runs fn on the window's thread and returns when it has run. Lets a worker test a shared
  // flag and change the controls as one step, with no user command in between.
  virtual void RunOnWindowThread(const std::function<void()>& fn) = 0;
  // Waits on the calling thread until done() is true. On the window's thread the wait keeps
  // serving the workers' requests to the window but takes no user input. The wait sleeps
  // between looks: done() is looked at again after a worker's RunOnWindowThread call and after
  // a trace's last call, so what makes it true must be done inside, or be followed by, one of
  // those. done() only reads shared state; it may run under the window's lock.
  virtual void WaitServingWorkers(const std::function<bool()>& done) = 0;
};

}  // namespace zl
