// The real main window inside the lab's client, on the system's own echo service and resolver,
// in the advanced view, with its files in a folder of its own that goes with the test.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/in_process_history_factory.h"
#include "lab/lab_test_fixture.h"
#include "platform/net_services.h"

namespace zl::lab {

class LabWindowFixture : public LabTestFixture {
 protected:
  // Shows the window; `name` tells the test's folder apart from other tests'.
  void OpenWindow(const std::string& name, uint32_t max_timeout_ms) {
    dir_ = std::filesystem::temp_directory_path() /
           ("zl-lab-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    MainWindow::Options o;
    o.files = {(dir_ / "ZEPHLINK.INI").string(), (dir_ / "SERVER.CFG").string()};
    o.net = SystemNetServices();
    o.ask_download = [](QWidget*) { return false; };
    // The charts of the statically linked layer, which the tests read into.
    o.history_factory = test::InProcessHistoryFactory();
    o.watch = watch_options_;
    window_ = std::make_unique<MainWindow>(o);
    window_->Start();
    window_->Command(CommandId::kAdvanced);
    window_->Settings().Set(kMaxTimeout, max_timeout_ms);
  }
  void TearDown() override {
    window_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Serves the window's events until done (bounded).
  bool Until(const std::function<bool()>& done, int seconds = 30) {
    for (int i = 0; i < seconds * 200 && !done(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  }

  std::filesystem::path dir_;
  // The route watch's tray, notifier and boxes for the window a test opens (its engine is the
  // machine's unless a test says).
  WatchSideOptions watch_options_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace zl::lab
