// What the Link Test's side (link_test_side.h) may do to the main window, and nothing more: the
// locks on the list, the drop-down, the command buttons and the menu items, the buttons'
// pictures, the view mode, the window's thread and its wait, and whether the window is closing.
// The main window implements it.
#pragma once

#include <QAction>
#include <functional>

#include "core/command_ids.h"

namespace zl {

class LinkTestControls {
 public:
  // Runs fn on the window's thread and returns when it has run.
  virtual void RunOnWindowThread(const std::function<void()>& fn) = 0;
  // Waits until done() is true; on the window's thread, serving the workers' calls meanwhile.
  virtual void WaitServingWorkers(const std::function<bool()>& done) = 0;
  virtual void EnableToolbarButton(CommandId command, bool enable) = 0;
  virtual void SetToolbarButtonImage(CommandId command, int image) = 0;
  // Enables or disables the result list and the host drop-down together.
  virtual void EnableListAndDropDown(bool enable) = 0;
  // While held, nothing enables the command buttons.
  virtual void HoldCommandButtons(bool hold) = 0;
  // The menu bar's item of a command; null where the mode has none.
  virtual QAction* MenuItem(CommandId command) const = 0;
  virtual bool Advanced() const = 0;
  // The window's close has ended its workers: no box or dialog opens any more.
  virtual bool WorkersEnded() const = 0;

 protected:
  ~LinkTestControls() = default;
};

}  // namespace zl
