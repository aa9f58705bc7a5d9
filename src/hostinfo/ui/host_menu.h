// The context menu of a result list: Who Is for the clicked row's host and, in the main window,
// polling of that row alone (or stopping the polling).
#pragma once

#include <QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/command_ids.h"

class QMenu;
class QTreeWidget;
class QWidget;

namespace zl {

// The selected row with the lowest index, or nullopt for an empty list or no selection.
std::optional<int> LowestSelectedRow(const QTreeWidget* list);

// The menu for `host`: "&Poll..."/"&Stop Polling..." (command 1102) first when `owner` is the
// main window (it has no parent), then "&Who is <host> ?" (command 1101). Each action carries its
// command id as data.
std::unique_ptr<QMenu> BuildHostMenu(const QWidget* owner, const std::string& host,
                                     bool polling_on);

// The host a row of a list stands for (HostTextFromRow of the row's values), by the row's index.
using RowHost = std::function<std::string(int row)>;

// For a right click on `list`: puts the host of the lowest selected row (as host_of_row names
// it; the list's cells are only shown) into `host_buffer`, shows the menu at `global_pos` until
// an item is chosen or it is dismissed, and stores the chosen command (none when dismissed) in
// `chosen_command` for the caller to dispatch. Returns the row's index; 0 and no menu when the
// list is empty or has no selected row.
int ShowHostMenu(QWidget* owner, QTreeWidget* list, const RowHost& host_of_row,
                 std::string* host_buffer, bool polling_on, const QPoint& global_pos,
                 std::optional<CommandId>* chosen_command);

}  // namespace zl
