// What the subsystems' logic needs of the main window: its result list, host drop-down,
// status line and toolbar, the window's commands, and a wait that keeps serving workers.
// The main window implements it; every call may come from a worker thread and is then carried
// out on the window's thread before it returns. Tests implement it in memory.
#pragma once

#include <functional>

#include "core/command_ids.h"
#include "core/host_combo.h"
#include "core/poll_port.h"
#include "core/result_list.h"

namespace zl {

class MainWindowPort : public PollPort {
 public:
  virtual ResultList& List() = 0;
  virtual HostCombo& Combo() = 0;
  virtual void EnableToolbarButton(CommandId command, bool enable) = 0;
  virtual bool IsToolbarButtonEnabled(CommandId command) = 0;
  // Runs a window command (as a click would) and returns when it is done.
  virtual void SendCommand(CommandId command) = 0;
};

}  // namespace zl
