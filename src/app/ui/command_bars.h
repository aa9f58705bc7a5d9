// The main window's command bars: the toolbar (the command buttons with their pictures,
// tooltips and keys, a place for the host drop-down, the logo) and the menu bar of each view
// mode, the buttons' enabling and pictures, and the hold the Link Test puts on the command
// buttons. What each command does is the command table's (MainWindow::Command); which buttons
// and menu items there are is data, in the tables of command_bars.cpp.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/command_ids.h"

namespace zl {

struct ToolbarButton;  // a row of the toolbar's tables (command_bars.cpp)

class CommandBars : public QObject {
 public:
  // run: runs a command, as the window's command table does.
  CommandBars(QMainWindow& window, std::function<void(CommandId)> run);

  // Adds the toolbar to the window: the buttons that both modes show, then `host_drop_down`,
  // then the advanced mode's buttons and the logo.
  void BuildToolbar(QWidget* host_drop_down);
  // The menu bar of the view mode, built anew; the list's lock (`list_enabled`) carries over to
  // the items locked with it.
  void BuildMenus(bool advanced, bool list_enabled);
  // Shows or hides the advanced mode's buttons.
  void ShowMode(bool advanced);
  // Locks or unlocks the menu items that act on the list, with the list.
  void EnableListItems(bool enable);

  QToolBar* Toolbar() const { return toolbar_; }
  QToolButton* Logo() const { return logo_; }
  // The toolbar's button of a command; null where it has none.
  QAction* Button(CommandId command) const;
  // The simple mode's own button of a command that the advanced mode has elsewhere (Watch,
  // beside Link Test); null where it has none.
  QAction* SimpleButton(CommandId command) const;
  // The picture a button shows (ToolbarImage); -1 where there is no such button.
  int ImageOf(CommandId command) const;
  // The menu bar's item of a command; null where the mode has none.
  QAction* MenuItem(CommandId command) const;

  // A command button is not enabled while the Link Test holds the buttons.
  void EnableButton(CommandId command, bool enable);
  bool IsButtonEnabled(CommandId command) const;
  void SetButtonImage(CommandId command, int image);
  // While held, nothing enables the command buttons; holding disables them.
  void HoldCommandButtons(bool hold);

 protected:
  // A button's tooltip shows its key.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // simple_twin: the simple mode's own button of its command, beside Button(command).
  QAction* AddButton(const ToolbarButton& button, bool simple_twin = false);

  QMainWindow& window_;
  std::function<void(CommandId)> run_;
  QToolBar* toolbar_ = nullptr;
  QToolButton* logo_ = nullptr;
  std::map<CommandId, QAction*> buttons_;
  std::map<QObject*, QAction*> button_widgets_;  // the toolbar's buttons and their commands
  std::map<CommandId, int> images_;
  std::vector<QAction*> advanced_only_;          // the buttons and separators the simple mode hides
  std::vector<QAction*> simple_only_;            // the buttons the advanced mode hides
  std::map<CommandId, QAction*> simple_twins_;   // SimpleButton's
  std::map<CommandId, QAction*> menu_items_;     // the menu bar's items by command
  std::vector<QPointer<QObject>> menu_objects_;  // the menus and items of the menu bar
  bool commands_held_ = false;                   // the Link Test holds the command buttons disabled
};

}  // namespace zl
