// The real main window inside the lab's client, on the system's own echo service and resolver:
// what a user sees when pressing the buttons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <filesystem>

#include "app/command_ids.h"
#include "app/ui/main_window.h"
#include "lab/lab_test_fixture.h"
#include "platform/net_services.h"

namespace zl::lab {
namespace {

class MainWindowLabTest : public LabTestFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = std::filesystem::temp_directory_path() / ("zl-lab-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    MainWindow::Options o;
    o.files = {(dir_ / "ZEPHLINK.INI").string(), (dir_ / "SERVER.CFG").string()};
    o.net = SystemNetServices();
    o.ask_download = [](QWidget*) { return false; };
    window_ = std::make_unique<MainWindow>(o);
    window_->Start();
    window_->Command(kCmdAdvanced);
    window_->Settings().Set(kMaxTimeout, 300);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void Press(int command, const QString& host) {
    window_->HostDropDown()->setEditText(host);
    window_->Command(command);
  }
  bool Until(const std::function<bool()>& done, int seconds = 30) {
    for (int i = 0; i < seconds * 200 && !done(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  }
  QString Cell(int row, int column) {
    QTreeWidgetItem* item = window_->ResultTree()->topLevelItem(row);
    return item ? item->text(column) : QString();
  }
  int Rows() { return window_->ResultTree()->topLevelItemCount(); }

  std::filesystem::path dir_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowLabTest, PingShowsTheAnswerWithItsNameAndTime) {
  ASSERT_TRUE(lab_->SetServerDelay(120));
  Press(kCmdPing, "www.lab.example");
  EXPECT_EQ(window_->StatusText(), "Ping Success");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 0), "server.lab.example ");
  EXPECT_EQ(Cell(0, 1), "203.0.113.10 ");
  int ms = Cell(0, 3).chopped(2).toInt();
  EXPECT_NEAR(ms, 120, 2);
}

TEST_F(MainWindowLabTest, DnsLookupNamesAliasesAndAddressesAndKeepsRowsOnFailure) {
  Press(kCmdDnsLookup, "www.lab.example");
  EXPECT_EQ(window_->StatusText(), "DNS lookup successful");
  EXPECT_EQ(Cell(0, 0), "server.lab.example ");
  EXPECT_EQ(Cell(0, 1), "203.0.113.10 ");
  Press(kCmdDnsLookup, "192.0.2.1");
  EXPECT_EQ(Cell(0, 0), "r1.lab.example ");
  Press(kCmdDnsLookup, "203.0.113.20");  // no PTR record
  EXPECT_EQ(window_->StatusText(), "DNS lookup failed");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 0), "r1.lab.example ");
  EXPECT_EQ(window_->HostDropDown()->count(), 0);  // DNS leaves the history alone
}

TEST_F(MainWindowLabTest, TraceAbortedMidwayKeepsItsRows) {
  // The quiet host never answers, so after the two routers the trace waits out its hops.
  Press(kCmdTraceroute, "203.0.113.20");
  ASSERT_NE(window_->RunningTrace(), nullptr);
  ASSERT_TRUE(Until([&] { return Rows() >= 3; }));
  window_->Command(kCmdTraceroute);  // abort: returns when the worker has ended
  ASSERT_TRUE(Until([&] { return window_->RunningTrace() == nullptr; }));
  EXPECT_EQ(window_->StatusText(), "Traceroute aborted");
  EXPECT_GE(Rows(), 3);
  EXPECT_EQ(Cell(0, 0), "r1.lab.example ");
  EXPECT_EQ(Cell(1, 0), "r2.lab.example ");
  EXPECT_EQ(Cell(2, 1), "0.0.0.0 ");
  EXPECT_EQ(Cell(2, 0), "* Unknown Host * ");
  EXPECT_TRUE(window_->ToolbarAction(kCmdPing)->isEnabled());
}

}  // namespace
}  // namespace zl::lab
