// Opens a "Latency History" window through a factory, and tells the user when the chart cannot
// be had (its module missing or broken) instead of doing nothing without a word.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "history/view/history_window.h"
#include "history/view/history_window_factory.h"

namespace zl {

// The window `factory` made, not yet shown; null after a warning box over `parent` that names
// what was tried. The box serves events while it is open: callers re-read their state after a
// null.
HistoryWindow* OpenHistoryWindow(const HistoryWindowFactory& factory, const QString& subject,
                                 HistoryWindow::Source source, QWidget* parent);

// A window on the Route view of the record's route toward `server` (its drop-down entry, the
// entry's label or its host), for the route watch's window and the tray: made as
// OpenHistoryWindow makes one (null after its warning), shown, and raised.
HistoryWindow* OpenRouteHistoryWindow(const HistoryWindowFactory& factory,
                                      const std::string& record_path, const std::string& server,
                                      QWidget* parent);

}  // namespace zl
