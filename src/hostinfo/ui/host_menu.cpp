/*
 * Builds and runs the context menu of a result list. ShowHostMenu finds the lowest selected row,
 * asks the callback for its host, and has BuildHostMenu make the actions. Each action carries its
 * command id as data, which is read back from the chosen one; dispatching it is left to the
 * caller.
 */
#include "hostinfo/ui/host_menu.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include "core/command_ids.h"
#include "core/result_list.h"
#include "hostinfo/host_menu_text.h"

namespace zl {
namespace {

void AddItem(QMenu* menu, const std::string& text, CommandId command) {
  QAction* action = menu->addAction(QString::fromStdString(text));
  action->setData(static_cast<int>(command));
}

// A host text goes into a menu caption; its own '&' must not become a shortcut marker.
std::string EscapeAmpersands(const std::string& text) {
  std::string out;
  for (char c : text) {
    // "A&B" becomes "A&&B", which the menu draws as a single '&'.
    if (c == '&') out.push_back('&');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<int> LowestSelectedRow(const QTreeWidget* list) {
  if (list == nullptr) return std::nullopt;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    if (list->topLevelItem(row)->isSelected()) return row;
  }
  return std::nullopt;
}

std::unique_ptr<QMenu> BuildHostMenu(const QWidget* owner, const std::string& host,
                                     bool polling_on) {
  // No QObject parent: the menu is the caller's alone and ends with the unique_ptr.
  auto menu = std::make_unique<QMenu>();
  menu->setAccessibleName(QStringLiteral("Host"));
  if (owner != nullptr && owner->parentWidget() == nullptr) {
    AddItem(menu.get(), PollItemText(polling_on), CommandId::kContextPoll);
  }
  AddItem(menu.get(), WhoIsItemText(EscapeAmpersands(host)), CommandId::kContextWhoIs);
  return menu;
}

int ShowHostMenu(QWidget* owner, QTreeWidget* list, const RowHost& host_of_row,
                 std::string* host_buffer, bool polling_on, const QPoint& global_pos,
                 std::optional<CommandId>* chosen_command) {
  // Cleared before the early return, so a command from an earlier call cannot be taken for a new
  // choice.
  if (chosen_command != nullptr) *chosen_command = std::nullopt;
  const std::optional<int> row = LowestSelectedRow(list);
  // Row 0 gives the same return value, so 0 alone does not prove that a menu was shown; the host
  // buffer stays untouched here.
  if (!row) return 0;

  const std::string host = host_of_row(*row);
  // Written before the menu opens, so the buffer holds this host even when the menu is dismissed.
  if (host_buffer != nullptr) *host_buffer = host;

  std::unique_ptr<QMenu> menu = BuildHostMenu(owner, host, polling_on);
  const QAction* chosen = menu->exec(global_pos);
  if (chosen != nullptr && chosen_command != nullptr)
    *chosen_command = static_cast<CommandId>(chosen->data().toInt());
  return *row;
}

}  // namespace zl
