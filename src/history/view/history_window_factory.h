// Where "Latency History" windows come from. The program makes them through the chart module,
// loaded on the first chart and kept for the process's life, so that a session that never opens
// a chart never loads Qt Charts; tests hand in a factory that builds the window directly.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "history/view/history_window.h"

namespace zl {

// Makes a chart window of `parent` titled after `subject`, following `source`. Null when it
// cannot, with why in `*error` (when `error` is not null).
using HistoryWindowFactory = std::function<HistoryWindow*(
    const QString& subject, HistoryWindow::Source source, QWidget* parent, std::string* error)>;

// The module's one entry point. Its name carries the interface's version: a module of another
// version is turned away by its missing symbol instead of crashing on a different layout.
inline constexpr char kHistoryModuleEntry[] = "ZlCreateHistoryWindowV3";
using HistoryModuleEntry = HistoryWindow* (*)(const QString& subject, HistoryWindow::Source source,
                                              QWidget* parent);

// The module also tells which build tree made it: the program takes only a module of its own
// tree, since one from another tree (another checkout, another configuration) may have the same
// interface version and still a different layout of what the two share.
inline constexpr char kHistoryModuleBuildIdEntry[] = "ZlHistoryModuleBuildId";
using HistoryModuleBuildIdEntry = const char* (*)();
// This tree's build id, as the program and its module are compiled with it.
const char* HistoryBuildId();

// The module's file name, in the build tree beside the program and in the installed library
// folder.
inline constexpr char kHistoryModuleFile[] = "zephlink-history.so";

// A factory that loads the first of `module_paths` that gives the entry point, on its first call.
// Only absolute paths are tried: a bare name would be looked up along LD_LIBRARY_PATH, and a
// relative one in whatever the current directory is. When none loads, the error names every path
// with the loader's reason, and the next call tries again.
HistoryWindowFactory ModuleHistoryWindowFactory(std::vector<std::string> module_paths);

// Where the program finds its module: beside itself (the build tree), then in the installed
// library folder relative to its own installed folder.
std::vector<std::string> DefaultHistoryModulePaths();

// The same for a program in `executable_directory` (ending in '/').
std::vector<std::string> HistoryModulePathsFor(const std::string& executable_directory);

}  // namespace zl
