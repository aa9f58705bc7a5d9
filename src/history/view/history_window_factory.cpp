/*
 * Finds the chart module among the given paths, checks that it belongs to this build and makes
 * windows through its entry point. The factory loads nothing until it is first called; a
 * successful load is then kept for later calls, while failures gather one reason per path for the
 * caller.
 */
#include "history/view/history_window_factory.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/paths.h"

#ifndef ZL_HISTORY_MODULE_DIR_FROM_BINDIR
#define ZL_HISTORY_MODULE_DIR_FROM_BINDIR "../lib/zephlink"
#endif
#ifndef ZL_BUILD_ID
#define ZL_BUILD_ID "unknown"
#endif

namespace zl {
namespace {

// The module's entry point, found once. The handle is never closed: the windows' code, their
// virtual tables and the Qt Charts objects they made all live in what it mapped, and a window
// may outlive any factory.
class HistoryModule {
 public:
  explicit HistoryModule(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  HistoryModuleEntry Entry(std::string* error) {
    // Held through the whole search, so calls from several threads can't load the module twice.
    std::lock_guard lock(mu_);
    if (entry_) return entry_;
    std::string why;
    for (const std::string& path : paths_) {
      if (path.empty() || path.front() != '/') {
        why += (path.empty() ? std::string("(empty path)") : path) + ": not an absolute path\n";
        continue;
      }
      // Clears any older error, so that the reason read below belongs to this call.
      dlerror();
      // RTLD_NOW makes a module with an unresolved symbol fail here, with a reason, and not in the
      // middle of a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
      // loaded afterwards.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* reason = dlerror();
        why += reason != nullptr ? std::string(reason) : path + ": cannot be loaded";
        why += '\n';
        continue;
      }
      dlerror();
      void* symbol = dlsym(handle, kHistoryModuleEntry);
      if (symbol == nullptr) {
        const char* reason = dlerror();
        why +=
            path + ": " +
            (reason != nullptr ? std::string(reason) : std::string("no ") + kHistoryModuleEntry) +
            '\n';
        dlclose(handle);
        continue;
      }
      // Of this very build tree, or not at all.
      void* id_symbol = dlsym(handle, kHistoryModuleBuildIdEntry);
      const char* id =
          id_symbol != nullptr ? reinterpret_cast<HistoryModuleBuildIdEntry>(id_symbol)() : nullptr;
      if (id == nullptr || std::string_view(id) != HistoryBuildId()) {
        // The id points to memory the module handed out, so the message copies it before dlclose
        // can unmap it.
        why += path + ": built from another build tree (build id " +
               (id != nullptr ? std::string(id) : std::string("none")) + ", this program's " +
               HistoryBuildId() + ")\n";
        dlclose(handle);
        continue;
      }
      // Set only after both checks, as later calls return it unchecked.
      entry_ = reinterpret_cast<HistoryModuleEntry>(symbol);
      return entry_;
    }
    if (paths_.empty()) why = "no place to look for the chart module was given\n";
    if (error != nullptr) *error = why;
    return nullptr;
  }

 private:
  const std::vector<std::string> paths_;
  std::mutex mu_;
  HistoryModuleEntry entry_ = nullptr;
};

}  // namespace

const char* HistoryBuildId() { return ZL_BUILD_ID; }

HistoryWindowFactory ModuleHistoryWindowFactory(std::vector<std::string> module_paths) {
  // Shared, because copies of a std::function must use one module and its one lock.
  auto module = std::make_shared<HistoryModule>(std::move(module_paths));
  return [module](const QString& subject, HistoryWindow::Source source, QWidget* parent,
                  std::string* error) -> HistoryWindow* {
    HistoryModuleEntry entry = module->Entry(error);
    if (entry == nullptr) return nullptr;
    HistoryWindow* window = entry(subject, std::move(source), parent);
    if (window == nullptr && error != nullptr) *error = "the chart module made no window\n";
    return window;
  };
}

std::vector<std::string> HistoryModulePathsFor(const std::string& executable_directory) {
  // The directory is joined as it stands: "/opt/bin/" gives "/opt/bin/zephlink-history.so" first,
  // then by default "/opt/bin/../lib/zephlink/zephlink-history.so".
  return {executable_directory + kHistoryModuleFile,
          executable_directory + ZL_HISTORY_MODULE_DIR_FROM_BINDIR + "/" + kHistoryModuleFile};
}

std::vector<std::string> DefaultHistoryModulePaths() {
  return HistoryModulePathsFor(ExecutableDirectory());
}

}  // namespace zl
