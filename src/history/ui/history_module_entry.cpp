// The chart module's one exported function: the program finds it by name when the first
// "Latency History" window opens, and so loads Qt Charts only then.
#include <string_view>
#include <type_traits>
#include <utility>

#include "history/ui/latency_history_window.h"
#include "history/view/history_window_factory.h"

extern "C" __attribute__((visibility("default"))) zl::HistoryWindow* ZlCreateHistoryWindowV3(
    const QString& subject, zl::HistoryWindow::Source source, QWidget* parent) {
  return new zl::LatencyHistoryWindow(subject, std::move(source), parent);
}

// The build tree's id, which the program checks before it takes the entry point: the id this
// module's own copy of the factory code was compiled with.
extern "C" __attribute__((visibility("default"))) const char* ZlHistoryModuleBuildId() {
  return zl::HistoryBuildId();
}

// The names the program asks for and the function here must not drift apart.
static_assert(std::string_view(zl::kHistoryModuleEntry) == "ZlCreateHistoryWindowV3");
static_assert(std::is_same_v<decltype(&ZlCreateHistoryWindowV3), zl::HistoryModuleEntry>);
static_assert(std::string_view(zl::kHistoryModuleBuildIdEntry) == "ZlHistoryModuleBuildId");
static_assert(
    std::is_same_v<decltype(&ZlHistoryModuleBuildId), zl::HistoryModuleBuildIdEntry>);
