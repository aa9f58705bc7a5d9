// What the polling engine needs of whoever shows its work: the status line, the Poll button's
// picture, steps carried out one at a time on that side's thread, and a wait that keeps serving
// them. The main window is one (core/window_port.h); the Link Test's own polling of its rows is
// another, shown through the test's observer.
#pragma once

#include <functional>

#include "core/command_ids.h"
#include "core/status_line.h"

namespace zl {

class PollPort : public StatusLine {
 public:
  virtual void SetToolbarButtonImage(CommandId command, int image) = 0;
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
