// The information view and the Who Is command on the offscreen platform, against a scripted
// WHOIS server on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "core/endpoints.h"
#include "hostinfo/fake_whois_server.h"
#include "hostinfo/ui/extended_info_dialog.h"
#include "hostinfo/ui/host_information.h"
#include "hostinfo/whois_status_text.h"
#include "platform/socket_error.h"
#include "support/fakes.h"
#include "widgets/dialog_units.h"

namespace zl {
namespace {

using test::FakeWhoisServer;
using namespace std::chrono_literals;

// Drives the information view directly, then through ShowHostInformation with a fake resolver and
// a fake WHOIS server. That call blocks while the view is open, so a ViewWatcher has to exist
// beforehand: its timer fires inside the modal loop, inspects the view and clicks Close, which
// lets the call return. The tests then compare the status texts recorded here, the number of views
// seen and the override cursor. The parameterized cases cover outcomes that are told in the status
// line alone.
class RecordingStatusLine : public StatusLine {
 public:
  void SetStatusText(const std::string& text, bool paint_now) override {
    texts.push_back(text);
    painted_at_once.push_back(paint_now);
  }
  std::vector<std::string> texts;
  // Grows in step with texts: the same index belongs to the same call.
  std::vector<bool> painted_at_once;
};

// Runs `inspect` on the information view once it is shown modally, then closes it. Bounded: the
// check gives up after a few seconds, and the view is closed either way.
class ViewWatcher {
 public:
  // The inspection runs inside the modal loop, while the view still exists; whatever a test needs
  // later must be copied out of it there.
  explicit ViewWatcher(std::function<void(ExtendedInfoDialog*)> inspect)
      : inspect_(std::move(inspect)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start(20);
  }
  int seen() const { return seen_; }

 private:
  void Check() {
    auto* dialog = qobject_cast<ExtendedInfoDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr) {
      // The timer keeps running after a view is found, so a second one would be counted and closed
      // too.
      ++seen_;
      inspect_(dialog);
      dialog->close_button()->click();
    } else if (++ticks_ > 250) {
      timer_.stop();
    }
  }
  std::function<void(ExtendedInfoDialog*)> inspect_;
  QTimer timer_;
  int ticks_ = 0;
  int seen_ = 0;
};

TEST(ExtendedInfoDialogTest, ShowsLinesInAFixedPitchViewAndCopiesEverything) {
  QWidget owner;
  // Each line ends in \r\r\n, which must show as one line break, without blank lines in between.
  ExtendedInfoDialog dialog(&owner, "Domain:\texample.com\r\r\nStatus: active\r\r\n");
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.windowTitle(), "Extended Information");
  EXPECT_EQ(dialog.size(), units.Size(370, 250));
  EXPECT_EQ(dialog.parentWidget(), &owner);
  QPlainTextEdit* view = dialog.view();
  EXPECT_TRUE(view->isReadOnly());
  EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());
  EXPECT_DOUBLE_EQ(view->tabStopDistance(), units.OneX());
  EXPECT_EQ(view->toPlainText(), "Domain:\texample.com\nStatus: active\n");
  // Two lines of text and the empty block after the last line break.
  EXPECT_EQ(view->document()->blockCount(), 3);
  EXPECT_TRUE(dialog.close_button()->isDefault());
  EXPECT_EQ(dialog.close_button()->text(), "&Close");
  EXPECT_EQ(dialog.copy_button()->text(), "&Copy to Clipboard");

  QApplication::clipboard()->clear();
  // Selects positions 3 to 9, a piece of the first line, to show that Copy takes the whole text
  // whatever is selected, and afterwards leaves no selection and the cursor at the start.
  QTextCursor part = view->textCursor();
  part.setPosition(3);
  part.setPosition(9, QTextCursor::KeepAnchor);
  view->setTextCursor(part);
  dialog.copy_button()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "Domain:\texample.com\nStatus: active\n");
  EXPECT_FALSE(view->textCursor().hasSelection());
  EXPECT_EQ(view->textCursor().position(), 0);
}

TEST(ExtendedInfoDialogTest, EscapeLeavesItOpenAndCloseEndsIt) {
  ExtendedInfoDialog dialog(nullptr, "text\r\n");
  dialog.show();
  // A plain QDialog would be rejected, and so hidden, by this key.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_TRUE(dialog.isVisible());
  dialog.close_button()->click();
  EXPECT_FALSE(dialog.isVisible());
  // 0 is QDialog::Rejected.
  EXPECT_EQ(dialog.result(), 0);
}

TEST(ExtendedInfoDialogTest, ShowsAnEightBitAnswerThatIsNoUtf8AsLatin1) {
  // 0xE9 followed by a space and the byte 0xFC are both invalid in UTF-8; read as Latin-1 they are
  // é and ü. Each hex escape ends at the first character that is no hex digit, here the space and
  // the l.
  ExtendedInfoDialog dialog(nullptr, "Caf\xe9 M\xfcller\r\n");
  EXPECT_EQ(dialog.view()->toPlainText(), QString::fromUtf8("Café Müller\n"));
}

class ShowHostInformationTest : public ::testing::Test {
 protected:
  ShowHostInformationTest() {
    // Sends the lookup of the WHOIS server to loopback, where the port given by Limits selects the
    // fake server.
    resolver_.AddHost(kWhoisServerHost, kWhoisServerHost, {"127.0.0.1"});
  }
  // The half second keeps the case of the silent server short.
  static WhoisLimits Limits(uint16_t port) { return {.port = port, .reply_wait = 500ms}; }

  QWidget window_;
  RecordingStatusLine status_;
  test::FakeResolver resolver_;
};

TEST_F(ShowHostInformationTest, ShowsTheAnswerWithItsLinesInAViewOwnedByTheWindow) {
  // One piece ends in \n and the other in \r\n; the view must show both as plain line breaks.
  FakeWhoisServer server({.pieces = {"Domain: example.com\n", "Registrar: Example\r\n"}});
  std::string shown;
  QWidget* owner = nullptr;
  ViewWatcher watcher([&](ExtendedInfoDialog* view) {
    shown = view->view()->toPlainText().toStdString();
    // Only the pointer is kept, for a comparison once the view has closed.
    owner = view->parentWidget();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "wait cursor still up";
  });
  ShowHostInformation(&window_, status_, resolver_, "www.example.com", Limits(server.port()));

  EXPECT_EQ(watcher.seen(), 1);
  EXPECT_EQ(shown, "Domain: example.com\nRegistrar: Example\n");
  EXPECT_EQ(owner, &window_);
  EXPECT_EQ(server.Received(), "WHOIS example.com\r\n");
  EXPECT_EQ(status_.texts, (std::vector<std::string>{"Getting information on www.example.com ...",
                                                     "Query successful"}));
  EXPECT_TRUE(status_.painted_at_once.front());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Outcomes that open no view.
struct NoViewCase {
  const char* host;
  FakeWhoisServer::Ending ending;
  bool server_listens;
  // The texts expected in order; empty when the status line must not be touched.
  std::vector<std::string> statuses;
};

// WithParamInterface adds just the parameter, as the base fixture already derives from
// testing::Test.
class ShowHostInformationNoViewTest : public ShowHostInformationTest,
                                      public ::testing::WithParamInterface<NoViewCase> {};

TEST_P(ShowHostInformationNoViewTest, ReportsInTheStatusLineOnly) {
  const NoViewCase& c = GetParam();
  SetLastSocketError(kWsaTimedOut);  // a stale error must not colour the outcome
  // Started in every case; with server_listens false the query goes to a closed port instead.
  FakeWhoisServer server({.pieces = {}, .ending = c.ending});
  // Inspects nothing, but closes a view opened by mistake, so that the test fails on the count
  // rather than hanging in the modal loop.
  ViewWatcher watcher([](ExtendedInfoDialog*) {});
  ShowHostInformation(&window_, status_, resolver_, c.host,
                      Limits(c.server_listens ? server.port() : test::ClosedLoopbackPort()));
  EXPECT_EQ(watcher.seen(), 0);
  EXPECT_EQ(status_.texts, c.statuses);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// An empty host sets no status at all. A server that closes without sending anything still counts
// as a successful query, though there is nothing to view. The localhost case expects the text for
// error 0, so the timeout error set at the start of the test would show up there if it leaked
// through. The silent server runs into the reply wait of 500 ms.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ShowHostInformationNoViewTest,
    ::testing::Values(NoViewCase{"", FakeWhoisServer::Ending::kClose, true, {}},
                      NoViewCase{"example.com",
                                 FakeWhoisServer::Ending::kClose,
                                 true,
                                 {"Getting information on example.com ...", "Query successful"}},
                      NoViewCase{"localhost",
                                 FakeWhoisServer::Ending::kClose,
                                 true,
                                 {"Getting information on localhost ...", WhoisFailureText(0)}},
                      NoViewCase{
                          "192.0.2.8",
                          FakeWhoisServer::Ending::kClose,
                          true,
                          {"Getting information on 192.0.2.8 ...", "Query failed: host not found"}},
                      NoViewCase{"example.com",
                                 FakeWhoisServer::Ending::kStaySilent,
                                 true,
                                 {"Getting information on example.com ...",
                                  "Query failed: timed out waiting for the WHOIS server"}},
                      NoViewCase{"example.com",
                                 FakeWhoisServer::Ending::kClose,
                                 false,
                                 {"Getting information on example.com ...",
                                  "Query failed: the WHOIS server refused the connection"}}));

}  // namespace
}  // namespace zl
