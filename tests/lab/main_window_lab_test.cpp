// The real main window inside the lab's client, on the system's own echo service and resolver:
// what a user sees when pressing the buttons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "core/endpoints.h"
#include "hostinfo/ui/extended_info_dialog.h"
#include "hostinfo/whois_client.h"
#include "lab/lab_window_fixture.h"
#include "platform/net_services.h"
#include "platform/socket_error.h"

namespace zl::lab {
namespace {

class MainWindowLabTest : public LabWindowFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OpenWindow("window", 300);
    window_->show();
  }
  void Press(CommandId command, const QString& host) {
    window_->HostDropDown()->setEditText(host);
    window_->Command(command);
  }
  QString Cell(int row, int column) {
    QTreeWidgetItem* item = window_->ResultTree()->topLevelItem(row);
    return item ? item->text(column) : QString();
  }
  int Rows() { return window_->ResultTree()->topLevelItemCount(); }
};

TEST_F(MainWindowLabTest, PingShowsTheAnswerWithItsNameAndTime) {
  ASSERT_TRUE(lab_->SetServerDelay(120));
  Press(CommandId::kPing, "www.lab.example");
  EXPECT_EQ(window_->StatusText(), "Ping Success");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 0), "server.lab.example ");
  EXPECT_EQ(Cell(0, 1), "203.0.113.10 ");
  // The time shown is what the server took, to the nearest millisecond, and the way there and
  // back: the server's hold is the delay or, should its responder run late, more.
  const std::vector<AnsweredEcho> answers = lab_->ServerAnswers(1);
  ASSERT_EQ(answers.size(), 1u);
  const double hold_ms = static_cast<double>(answers[0].HoldUs()) / 1000;
  EXPECT_GE(hold_ms, 120);
  const int ms = Cell(0, 3).chopped(2).toInt();
  EXPECT_GE(ms, hold_ms - 0.5);
  EXPECT_LE(ms, hold_ms + 2.5);
}

TEST_F(MainWindowLabTest, DnsLookupNamesAliasesAndAddressesAndKeepsRowsOnFailure) {
  Press(CommandId::kDnsLookup, "www.lab.example");
  EXPECT_EQ(window_->StatusText(), "DNS lookup successful");
  EXPECT_EQ(Cell(0, 0), "server.lab.example ");
  EXPECT_EQ(Cell(0, 1), "203.0.113.10 ");
  Press(CommandId::kDnsLookup, "192.0.2.1");
  EXPECT_EQ(Cell(0, 0), "r1.lab.example ");
  Press(CommandId::kDnsLookup, "203.0.113.20");  // no PTR record
  EXPECT_EQ(window_->StatusText(), "DNS lookup failed");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 0), "r1.lab.example ");
  EXPECT_EQ(window_->HostDropDown()->count(), 0);  // DNS leaves the history alone
}

TEST_F(MainWindowLabTest, TraceAbortedMidwayKeepsItsRows) {
  // The quiet host never answers, so after the two routers the trace waits out its hops.
  Press(CommandId::kTraceroute, "203.0.113.20");
  ASSERT_NE(window_->RunningTrace(), nullptr);
  ASSERT_TRUE(Until([&] { return Rows() >= 3; }));
  window_->Command(CommandId::kTraceroute);  // abort: returns when the worker has ended
  ASSERT_TRUE(Until([&] { return window_->RunningTrace() == nullptr; }));
  EXPECT_EQ(window_->StatusText(), "Traceroute aborted");
  EXPECT_GE(Rows(), 3);
  EXPECT_EQ(Cell(0, 0), "r1.lab.example ");
  EXPECT_EQ(Cell(1, 0), "r2.lab.example ");
  EXPECT_EQ(Cell(2, 1), "0.0.0.0 ");
  EXPECT_EQ(Cell(2, 0), "* Unknown Host * ");
  EXPECT_TRUE(window_->ToolbarAction(CommandId::kPing)->isEnabled());
}

TEST_F(MainWindowLabTest, WhoIsFromTheToolbarAsksTheBuiltInServer) {
  ASSERT_GT(
      lab_->SpawnOnServer({"python3", "-c",
                           "import socket\n"
                           "s = socket.socket()\n"
                           "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                           "s.bind(('203.0.113.30', 43)); s.listen(4); s.settimeout(20)\n"
                           "for _ in range(3):\n"
                           "    c, _ = s.accept(); c.settimeout(5); line = c.recv(512)\n"
                           "    c.sendall(b'Query: ' + line + b'Registrar: Lab\\n'); c.close()\n"}),
      0);
  // Wait until the helper listens (this query uses up one of its answers).
  char buffer[256];
  int ready = -1;
  for (int i = 0; i < 100 && ready < 0; ++i) {
    ready = WhoisQuery(*SystemNetServices().resolver, kWhoisServerHost, "x.lab.example", buffer,
                       sizeof buffer);
    if (ready < 0) QThread::msleep(50);
  }
  ASSERT_GE(ready, 0);

  // The view opens modally; read it and close it as the user would.
  QString shown;
  QTimer::singleShot(100, [&] {
    for (int i = 0; i < 100 && shown.isEmpty(); ++i) {
      if (auto* view = qobject_cast<ExtendedInfoDialog*>(QApplication::activeModalWidget())) {
        shown = view->view()->toPlainText();
        view->close_button()->click();
        return;
      }
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
  });
  Press(CommandId::kWhoIs, "Lab (r2.lab.example)");
  EXPECT_EQ(window_->StatusText(), "Query successful");
  EXPECT_EQ(shown, "Query: WHOIS lab.example\nRegistrar: Lab\n");
}

}  // namespace
}  // namespace zl::lab
