// The Link Test in the real main window on the offscreen platform, with the network and the
// resolver scripted: the lock-out while it runs, the verdict box, and closing the window during
// a test.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "linktest/ui/results_dialog.h"
#include "platform/profile_file.h"
#include "platform/status_code.h"
#include "probe/rating_scale.h"
#include "record/record_reader.h"
#include "support/command_printing.h"

namespace zl {
namespace {

using test::Ip;
using test::Until;

constexpr char kServer[] = "203.0.113.9";
constexpr CommandId kToolbarCommands[] = {
    CommandId::kTraceroute, CommandId::kPing,     CommandId::kPoll, CommandId::kWhoIs,
    CommandId::kDnsLookup,  CommandId::kLinkTest, CommandId::kWatch};
// The user's own settings, all different from the Link Test's.
constexpr std::array<uint32_t, kSettingCount> kUserSettings = {900, 100, 32, 250, 2, 12, 1, 1};
const char* const kSettingKeys[kSettingCount] = {"MaxTimeout", "TTL",         "PingBuff",
                                                 "PingPause",  "PingRetries", "MaxHops",
                                                 "SkipFirst",  "MiscFlags"};

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

class LinkTestWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {kServer});
    resolver.AddReverse(kServer, "game-9.example");
    resolver.AddReverse("198.51.100.2", "r2.example.net");
    resolver.AddReverse("192.0.2.77", "pc-7.home.example.org");
    echo.SetScript([this](const EchoOptions& o) { return Answer(o); });
    options.local_host.source_address = [](const IpAddress&, IpAddress* source) {
      *source = Ip("192.0.2.77");
      return true;
    };
  }
  void TearDown() override {
    Release();
    WindowFixture::TearDown();
    std::lock_guard lock(mu_);
    EXPECT_EQ(holds_expired_, 0) << "a held echo was never released";
  }

  MainWindow& Open(bool advanced) {
    Start();
    if (advanced) window->Command(CommandId::kAdvanced);
    window->Settings().Restore(kUserSettings);
    window->HostDropDown()->setEditText("Game (game.example)");
    window->show();
    return *window;
  }
  // Answers every verdict box with `button` (recording it), or runs `instead` in its place; ends
  // a results dialog as its OK would.
  void WatchBoxes(QMessageBox::StandardButton button, std::function<void()> instead = {},
                  bool end_results = true) {
    auto* timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, [this, button, instead, end_results] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!boxes.empty() && boxes.back().text == box->text() && instead) return;
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        if (instead)
          instead();
        else if (QAbstractButton* b = box->button(button))
          b->click();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        if (end_results && dialog->windowTitle() == "Extended Link Diagnostics Results")
          dialog->done(0);
      }
    });
    timer->start(10);
  }

  // The server answers in server_ms; behind r2 at TTL 2 it is the next hop.
  EchoReply Answer(const EchoOptions& o) {
    std::unique_lock lock(mu_);
    if (o.destination == Ip(kServer) && o.ttl < 3) return {Ip("198.51.100.2"), 11013, 5};
    if (o.destination == Ip("198.51.100.2")) return {o.destination, 0, 5};
    if (o.destination != Ip(kServer)) return {IpAddress{}, kIpReqTimedOut, 0};
    ++server_echoes_;
    // Bounded, so that a test whose release never comes fails rather than hangs.
    if (hold_after_ >= 0 && server_echoes_ > hold_after_ &&
        !cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; }))
      ++holds_expired_;
    return {o.destination, 0, server_ms_};
  }
  void ServerAnswersIn(uint32_t ms) {
    std::lock_guard lock(mu_);
    server_ms_ = ms;
  }
  // Holds the server's echoes after the next `count` until Release().
  void HoldServerAfter(int count) {
    std::lock_guard lock(mu_);
    hold_after_ = count;
    server_echoes_ = 0;
    released_ = false;
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  int ServerEchoes() {
    std::lock_guard lock(mu_);
    return server_echoes_;
  }
  // Releases the held echo from inside the window thread's step that turns polling off, which
  // the Link Test takes as it stops; the close (or the window's end) waits for that stop. Sets
  // released_while_test_ran when the test was still running at that point.
  void ReleaseWhenPollingGoesOff() {
    MainWindow* w = window.get();
    QObject::connect(w->ToolbarAction(CommandId::kPoll), &QAction::changed, w, [this, w] {
      if (w->Poll().On() || released_at_halt_) return;
      released_at_halt_ = true;
      released_while_test_ran = w->LinkTestRunning();
      Release();
    });
  }

  QList<QAction*> OptionsItems() {
    return window->menuBar()->actions()[window->Advanced() ? 2 : 1]->menu()->actions();
  }
  void ExpectLocked(bool locked) {
    // A hidden button (simple mode) counts as disabled whatever it was set to.
    for (CommandId id : kToolbarCommands)
      if (window->ToolbarAction(id)->isVisible()) {
        EXPECT_EQ(window->ToolbarAction(id)->isEnabled(), !locked) << id;
      }
    if (window->SimpleWatchAction()->isVisible()) {
      EXPECT_EQ(window->SimpleWatchAction()->isEnabled(), !locked);
    }
    EXPECT_EQ(window->ResultTree()->isEnabled(), !locked);
    EXPECT_EQ(window->HostDropDown()->isEnabled(), !locked);
    for (QAction* item : OptionsItems())
      EXPECT_EQ(item->isEnabled(), !locked) << item->text().toStdString();
    // File, Edit and About stay usable.
    for (QAction* top : window->menuBar()->actions()) {
      if (top->text() != "&Options") {
        EXPECT_TRUE(top->isEnabled());
      }
    }
  }
  void ExpectUserSettingsSaved() {
    for (int i = 0; i < kSettingCount; ++i)
      EXPECT_EQ(GetProfileString(files.settings_file, "Options", kSettingKeys[i]),
                std::to_string(kUserSettings[i]))
          << kSettingKeys[i];
  }

  std::vector<SeenBox> boxes;
  bool released_while_test_ran = false;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint32_t server_ms_ = 100;
  int server_echoes_ = 0;
  int hold_after_ = -1;
  bool released_ = false;
  int holds_expired_ = 0;
  bool released_at_halt_ = false;
};

TEST_F(LinkTestWindowTest, LocksTheWindowWhileItRunsAndShowsTheVerdict) {
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced" : "simple");
    Open(advanced);
    HoldServerAfter(5);
    WatchBoxes(QMessageBox::Ok);
    window->Command(CommandId::kLinkTest);
    ASSERT_TRUE(window->LinkTestRunning());
    ASSERT_TRUE(Until([&] { return ServerEchoes() > 5; }));  // polling, one echo held
    ExpectLocked(true);
    EXPECT_EQ(window->Progress()->maximum(), 30);
    EXPECT_EQ(window->Settings().Snapshot(), kLinkTestSettings);
    Release();
    ASSERT_TRUE(Until([&] { return !window->LinkTestRunning(); }));
    ExpectLocked(false);
    if (!advanced) {
      window->Command(CommandId::kAdvanced);  // the buttons hidden in the simple mode are back too
      ExpectLocked(false);
    }
    EXPECT_EQ(window->Settings().Snapshot(), kUserSettings);
    EXPECT_EQ(window->StatusText(), "Link to game-9.example is excellent.  ");
    if (advanced) {
      EXPECT_TRUE(boxes.empty());  // a good verdict in the status line only
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, "Link Test Results");
      EXPECT_EQ(boxes[0].text, "Link to game-9.example is excellent.  \n");
      EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
      EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    }
    boxes.clear();
    window.reset();
  }
}

TEST_F(LinkTestWindowTest, YesRunsTheDiagnosticsThroughToTheReport) {
  Open(true);
  ServerAnswersIn(500);
  WatchBoxes(QMessageBox::Yes);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning(); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(boxes[0].text.startsWith("Link to game-9.example is poor.  \n\nThere are many"));
  // Two hop rows (r2, the server) after a first hop that is skipped: four hosts on the route.
  const std::string& report = window->LastLinkReport();
  EXPECT_EQ(report.substr(0, 23), "4|support@example.org|T");
  EXPECT_NE(report.find("Traceroute from pc-7.home.example.org (192.0.2.77)\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("to game-9.example (203.0.113.9):\r\n"), std::string::npos);
  // The first column's width in characters depends on the font's base width; the others not.
  const size_t r2 = report.find("\r\nr2.example.net  ");
  ASSERT_NE(r2, std::string::npos);
  EXPECT_EQ(report.find("198.51.100.2      2    5ms       0%\r\n"),
            report.find("198.51.100.2", r2));
  // Only the poor hop stays in the list; the columns have their own widths again.
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);
  EXPECT_EQ(window->ResultTree()->topLevelItem(0)->text(kColAddress), "203.0.113.9 ");
  EXPECT_EQ(window->ResultTree()->columnWidth(0), DialogUnitsToPixelsX(84, window->ListUnits()));
  EXPECT_EQ(window->StatusText(), "Continuous ping halted");
  ExpectLocked(false);
  EXPECT_EQ(window->Settings().Snapshot(), kUserSettings);
}

// The rows the test leaves in the list carry its figures: the user's Poll afterwards counts on
// from the test's fifteen probes, and its first probe's row shows the sixteenth.
TEST_F(LinkTestWindowTest, APollAfterTheTestCountsOnFromItsFigures) {
  Open(true);
  ServerAnswersIn(500);
  WatchBoxes(QMessageBox::Yes);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning(); }));
  QTreeWidget* tree = window->ResultTree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(kColPackets), "15 / 15");
  EXPECT_EQ(tree->topLevelItem(0)->text(kColBestWorst), "500ms / 500ms");
  HoldServerAfter(1);  // the second of the user's probes waits, so the count stops at 16
  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return tree->topLevelItem(0)->text(kColPackets) == "16 / 16"; }));
  Release();
  window->Command(CommandId::kPoll);
  EXPECT_FALSE(window->Poll().On());
}

// The test's end goes to the record: its host, address, rating and report, where the window
// keeps it (its settings file's folder).
TEST_F(LinkTestWindowTest, TheTestsEndIsInTheRecord) {
  const int64_t before = UtcNowMs();
  Open(true);
  ServerAnswersIn(500);
  WatchBoxes(QMessageBox::Yes);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning(); }));
  const std::string report = window->LastLinkReport();
  ASSERT_FALSE(report.empty());
  const std::string record_file = window->RecordFile();
  EXPECT_EQ(record_file, (dir / "record.sqlite").string());
  window->close();
  window.reset();
  RecordReader reader;
  ASSERT_EQ(reader.Open(record_file, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto range = reader.Range("203.0.113.9", before - 1000, UtcNowMs() + 1000, RangeDetail::kFinest);
  ASSERT_TRUE(range.has_value()) << reader.ErrorMessage();
  ASSERT_EQ(range->link_tests.size(), 1u);
  const LinkTestEntry& entry = range->link_tests[0];
  EXPECT_EQ(entry.host, "game-9.example");
  EXPECT_EQ(entry.address, "203.0.113.9");
  EXPECT_EQ(RatingName(entry.rating), "poor");
  EXPECT_EQ(entry.report, report);
  EXPECT_GE(entry.time_ms, before);
  // The test's own polls are recorded too.
  EXPECT_FALSE(range->samples.empty());
}

// The results dialog's Save Report holds the test that just ran, though the record gets the
// test only once the dialog is closed.
TEST_F(LinkTestWindowTest, TheResultsDialogsReportHoldsTheTestItShows) {
  const int64_t before = UtcNowMs();
  Open(true);
  ServerAnswersIn(500);
  WatchBoxes(QMessageBox::Yes, {}, false);
  std::optional<LinkTestEntry> saved_test;
  bool saw_results = false;
  auto* watcher = new QTimer(window.get());
  QObject::connect(watcher, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<ResultsDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    saw_results = true;
    saved_test = dialog->report_saving().link_test;
    dialog->done(0);
  });
  watcher->start(5);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning(); }));
  ASSERT_TRUE(saw_results);
  ASSERT_TRUE(saved_test.has_value());
  EXPECT_EQ(saved_test->host, "game-9.example");
  EXPECT_EQ(saved_test->address, "203.0.113.9");
  EXPECT_EQ(RatingName(saved_test->rating), "poor");
  EXPECT_EQ(saved_test->report, window->LastLinkReport());
  EXPECT_GE(saved_test->time_ms, before);
}

// No command button comes on while the test runs, the trace's end included, so no click can
// reach a command in the middle of it; they come back only at its end.
TEST_F(LinkTestWindowTest, CommandButtonsStayLockedThroughTheDiagnostics) {
  Open(true);
  ServerAnswersIn(500);
  bool test_running = false;
  std::vector<std::string> enabled_while_running;
  for (CommandId id : kToolbarCommands) {
    QAction* action = window->ToolbarAction(id);
    QObject::connect(action, &QAction::enabledChanged, window.get(), [&, id](bool enabled) {
      if (enabled && test_running)
        enabled_while_running.push_back(std::to_string(static_cast<int>(id)));
    });
  }
  WatchBoxes(QMessageBox::Yes, {}, false);
  // The test's end begins when its results dialog is up; the trace has ended long before.
  bool saw_results = false;
  auto* watcher = new QTimer(window.get());
  QObject::connect(watcher, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->windowTitle() == "Extended Link Diagnostics Results") {
      saw_results = true;
      test_running = false;
      dialog->done(0);
    }
  });
  watcher->start(5);
  test_running = true;
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning(); }));
  EXPECT_TRUE(saw_results);
  EXPECT_EQ(window->ResultTree()->topLevelItemCount(), 1);
  EXPECT_TRUE(enabled_while_running.empty())
      << "enabled: " << ::testing::PrintToString(enabled_while_running);
  ExpectLocked(false);
}

// A close while the server's first ping waits for a silent server ends the ping at once, not
// after its three attempts.
TEST_F(LinkTestWindowTest, CloseDuringTheFirstPingEndsItAtOnce) {
  Open(true);
  std::atomic<int> server_echoes{0};
  echo.SetScript([&](const EchoOptions& o) {
    if (o.destination == Ip(kServer)) ++server_echoes;
    return test::SilentHost(o);
  });
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return server_echoes.load() > 0; }));
  window->close();
  EXPECT_FALSE(window->LinkTestRunning());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(server_echoes.load(), 1);
  ExpectUserSettingsSaved();
}

TEST_F(LinkTestWindowTest, CloseWhilePollingStopsTheTestAndSavesTheUsersSettings) {
  Open(true);
  HoldServerAfter(5);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return ServerEchoes() > 5; }));  // polling, one echo held
  // The held echo comes back only while the close waits for the test to stop polling.
  ReleaseWhenPollingGoesOff();
  window->close();
  EXPECT_TRUE(released_while_test_ran);
  EXPECT_FALSE(window->LinkTestRunning());
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Poll().On());
  ExpectUserSettingsSaved();
}

TEST_F(LinkTestWindowTest, CloseWhileTheVerdictIsShownDismissesItAndClosesAfterTheTest) {
  Open(false);
  ServerAnswersIn(400);
  WatchBoxes(QMessageBox::Yes, [this] { window->close(); });
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning() && !window->isVisible(); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The box counted as No: no trace was started.
  EXPECT_EQ(window->StatusText(), "Link to game-9.example is below average.  ");
  EXPECT_TRUE(window->LastLinkReport().empty());
  ExpectUserSettingsSaved();
}

TEST_F(LinkTestWindowTest, CloseWhileTheResultsDialogIsShownEndsItAndClosesAfterTheTest) {
  Open(true);
  ServerAnswersIn(500);
  WatchBoxes(QMessageBox::Yes, {}, false);
  bool closed_from_dialog = false;
  auto* closer = new QTimer(window.get());
  QObject::connect(closer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!closed_from_dialog && dialog &&
        dialog->windowTitle() == "Extended Link Diagnostics Results") {
      closed_from_dialog = true;
      window->close();
    }
  });
  closer->start(5);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return !window->LinkTestRunning() && !window->isVisible(); }));
  EXPECT_TRUE(closed_from_dialog);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(window->LastLinkReport().empty());
  ExpectUserSettingsSaved();
}

TEST_F(LinkTestWindowTest, DestroyedDuringATestWaitsForItsThread) {
  Open(false);
  HoldServerAfter(5);
  window->Command(CommandId::kLinkTest);
  ASSERT_TRUE(Until([&] { return ServerEchoes() > 5; }));  // polling, one echo held
  ReleaseWhenPollingGoesOff();
  // The test's last steps give the buttons back; the window sees them only if it waits.
  bool buttons_back = false;
  QObject::connect(window->ToolbarAction(CommandId::kLinkTest), &QAction::enabledChanged,
                   window.get(), [&](bool enabled) { buttons_back = buttons_back || enabled; });
  window.reset();
  EXPECT_TRUE(released_while_test_ran);
  EXPECT_TRUE(buttons_back) << "the window went before the Link Test had ended";
}

}  // namespace
}  // namespace zl
