// The chart module's one exported function: the program finds it by name when the first
// "Latency History" window opens, and so loads Qt Charts only then.
#include <string_view>
#include <type_traits>
#include <utility>

#include "history/ui/latency_history_window.h"
#include "history/view/history_window_factory.h"

extern "C" __attribute__((visibility("default"))) zl::HistoryWindow* ZlCreateHistoryWindowV1(
    const QString& subject, zl::HistoryWindow::Source source, QWidget* parent) {
  return new zl::LatencyHistoryWindow(subject, std::move(source), parent);
}

// The name the program asks for and the function here must not drift apart.
static_assert(std::string_view(zl::kHistoryModuleEntry) == "ZlCreateHistoryWindowV1");
static_assert(std::is_same_v<decltype(&ZlCreateHistoryWindowV1), zl::HistoryModuleEntry>);
