// The Link Test in the real main window inside the lab's client, on the system's echo service,
// resolver and routing table: a quick server gets its verdict, a slow one its diagnostics, with
// the report naming the lab's real hosts. Each run also notes how long it took and how long the
// window's thread was ever kept from its events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <iostream>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "lab/lab_test_fixture.h"
#include "linktest/ui/results_dialog.h"
#include "platform/net_services.h"

namespace zl::lab {
namespace {

struct SeenBox {
  QString text;
  QMessageBox::StandardButtons buttons;
};

class LinkTestLabTest : public LabTestFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = std::filesystem::temp_directory_path() / ("zl-lab-linktest-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    window_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void Open(bool advanced) {
    MainWindow::Options o;
    o.files = {(dir_ / "ZEPHLINK.INI").string(), (dir_ / "SERVER.CFG").string()};
    o.net = SystemNetServices();
    o.ask_download = [](QWidget*) { return false; };
    o.open_url = [](const QString&, const UrlOutcome&) {};
    window_ = std::make_unique<MainWindow>(o);
    window_->Start();
    if (advanced != window_->Advanced()) window_->Command(CommandId::kAdvanced);
    window_->show();
  }
  // Runs a Link Test to the lab's server, answering its box with `answer`, and notes the time
  // it took and the longest time between two ticks of a 20 ms timer on the window's thread.
  void RunLinkTest(QMessageBox::StandardButton answer, const char* label) {
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes_.push_back({box->text(), box->standardButtons()});
        if (QAbstractButton* b = box->button(answer)) b->click();
      } else if (auto* dialog = qobject_cast<ResultsDialog*>(QApplication::activeModalWidget())) {
        QTreeWidget* hosts = dialog->host_list();
        for (int row = 0; row < hosts->topLevelItemCount(); ++row) {
          QTreeWidgetItem* item = hosts->topLevelItem(row);
          listed_.push_back(item->text(0) + "|" + item->text(1) + "|" + item->text(2));
        }
        dialog->done(0);
      }
    });
    watcher.start(10);
    QElapsedTimer clock, since_tick;
    qint64 longest_gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    window_->HostDropDown()->setEditText("Lab server (server.lab.example)");
    clock.start();
    since_tick.start();
    ticker.start(20);
    window_->Command(CommandId::kLinkTest);
    for (int i = 0; i < 120 * 200 && window_->LinkTestRunning(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    ASSERT_FALSE(window_->LinkTestRunning());
    const qint64 took = clock.elapsed();
    RecordProperty("link_test_ms", static_cast<int>(took));
    RecordProperty("longest_tick_gap_ms", static_cast<int>(longest_gap));
    std::cout << "[ MEASURE  ] Link Test, " << label << ": " << took
              << " ms; longest gap between 20 ms ticks on the window's thread: " << longest_gap
              << " ms\n";
  }
  QString Cell(int row, int column) {
    QTreeWidgetItem* item = window_->ResultTree()->topLevelItem(row);
    return item ? item->text(column) : QString();
  }

  std::filesystem::path dir_;
  std::unique_ptr<MainWindow> window_;
  std::vector<SeenBox> boxes_;
  std::vector<QString> listed_;  // the results dialog's rows: name|address|rating
};

TEST_F(LinkTestLabTest, QuickServerGetsItsVerdictInEitherMode) {
  ASSERT_TRUE(lab_->SetServerDelay(20));
  const std::string verdict = "Link to server.lab.example is excellent.  ";
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced" : "simple");
    boxes_.clear();
    Open(advanced);
    RunLinkTest(QMessageBox::Ok, advanced ? "excellent, advanced mode" : "excellent, simple mode");
    EXPECT_EQ(window_->StatusText().toStdString(), verdict);
    if (advanced) {
      EXPECT_TRUE(boxes_.empty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text.toStdString(), verdict + "\n");
      EXPECT_EQ(boxes_[0].buttons, QMessageBox::Ok);
    }
    // The server's row after 30 polls.
    EXPECT_EQ(Cell(0, 1), "203.0.113.10 ");
    EXPECT_EQ(Cell(0, 5), "0%");
    window_.reset();
  }
  EXPECT_GE(lab_->ServerEchoCount(kServer), 2 * 31);
}

TEST_F(LinkTestLabTest, SlowServerGetsTheDiagnosticsAndTheReportNamesTheLab) {
  ASSERT_TRUE(lab_->SetServerDelay(500));  // "poor"
  Open(true);
  RunLinkTest(QMessageBox::Yes, "poor, extended diagnostics");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.startsWith("Link to server.lab.example is poor.  \n\nThere are many"));
  EXPECT_EQ(boxes_[0].buttons, QMessageBox::Yes | QMessageBox::No);

  // The route from TTL 2: r2, then the server. The client is 192.0.2.10, client.lab.example.
  const std::string& report = window_->LastLinkReport();
  EXPECT_EQ(report.substr(0, report.find("This message")), "4|support@lab.example|");
  EXPECT_NE(report.find("The user's connection was given a rating of poor,\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Traceroute from client.lab.example (192.0.2.10)\r\n"
                        "to server.lab.example (203.0.113.10):\r\nHost Name "),
            std::string::npos);
  const size_t r2 = report.find("\r\nr2.lab.example ");
  ASSERT_NE(r2, std::string::npos);
  EXPECT_NE(report.find("198.51.100.2      2", r2), std::string::npos);
  const size_t server = report.find("\r\nserver.lab.example ", r2);
  ASSERT_NE(server, std::string::npos);
  EXPECT_NE(report.find("203.0.113.10      3    5", server), std::string::npos);  // 5xxms
  EXPECT_EQ(report.substr(report.size() - 4), "0%\r\n");

  // The results dialog listed the poor server alone: r2 answered well.
  EXPECT_EQ(listed_, (std::vector<QString>{"server.lab.example |203.0.113.10 |poor"}));
  // The main list keeps the same row.
  ASSERT_EQ(window_->ResultTree()->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(0, 0), "server.lab.example ");
  EXPECT_EQ(Cell(0, 1), "203.0.113.10 ");
  EXPECT_EQ(Cell(0, 2), "3");
  EXPECT_EQ(window_->StatusText(), "Continuous ping halted");
  // 1 ping + 30 polls + the trace's answer + 15 polls of the hops.
  EXPECT_GE(lab_->ServerEchoCount(kServer), 1 + 30 + 1 + 15);
}

}  // namespace
}  // namespace zl::lab
