// The base of the window tests: the real main window on the offscreen platform, with its files in
// a folder of the test's own that goes with it, the network and the resolver scripted, the charts
// built in the test's process, no question about a missing server list and no link handed to the
// desktop (the window's asks are counted and recorded instead).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "gui/in_process_history_factory.h"
#include "support/fakes.h"

namespace zl::test {

// Serves the window thread's events until done() (bounded: about ten seconds).
inline bool Until(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  return done();
}

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() / ("zl-gui-" + std::to_string(getpid()) + "-" +
                                                    test->test_suite_name() + "-" + test->name());
    std::filesystem::create_directories(dir);
    files = {(dir / "ZEPHLINK.INI").string(), (dir / "SERVER.CFG").string()};
    options.files = files;
    options.net = NetServices{&resolver, &echo};
    options.open_url = [this](const QString& url, const UrlOutcome&) { opened.push_back(url); };
    options.ask_download = [this](QWidget*) {
      ++asked;
      return false;
    };
    options.history_factory = InProcessHistoryFactory();
  }
  void TearDown() override {
    window.reset();
    std::filesystem::remove_all(dir);
  }

  // Makes the window from `options` and runs its start-up, without showing it.
  MainWindow& Start() {
    window = std::make_unique<MainWindow>(options);
    window->Start();
    return *window;
  }
  // Starts the window and shows it, in the simple mode unless the saved settings say otherwise.
  MainWindow& Open() {
    Start();
    window->show();
    return *window;
  }

  std::filesystem::path dir;
  DataFiles files;
  FakeResolver resolver;
  FakeEchoService echo;
  // What the window is made from; a test changes what it needs before Start() or Open().
  MainWindow::Options options;
  std::unique_ptr<MainWindow> window;
  std::vector<QString> opened;  // the links the window asked to open, in order
  int asked = 0;                // times the window asked whether to download the server list
};

}  // namespace zl::test
