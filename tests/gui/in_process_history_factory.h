// Chart windows built inside the test's own process from the statically linked chart layer, so
// window tests reach the chart itself (its series, its figures) rather than the program's
// module; and the way back from the window's interface to that chart.
#pragma once

#include <string>
#include <utility>

#include "history/ui/latency_history_window.h"
#include "history/view/history_window_factory.h"

namespace zl::test {

inline HistoryWindowFactory InProcessHistoryFactory() {
  return [](const QString& subject, HistoryWindow::Source source, QWidget* parent,
            std::string*) -> HistoryWindow* {
    return new LatencyHistoryWindow(subject, std::move(source), parent);
  };
}

// Only for windows of InProcessHistoryFactory().
inline LatencyHistoryWindow* ChartOf(HistoryWindow* window) {
  return static_cast<LatencyHistoryWindow*>(window);
}

}  // namespace zl::test
