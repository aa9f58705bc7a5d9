// The route watch in the main window, with a scripted engine, a fake tray and notifier: the
// Watch button and menu item, the close that leaves the watch in the tray (or asks), File,
// Exit, and the settings of [Watch] with the log-in's entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <filesystem>

#include "core/command_ids.h"
#include "gui/watch_fakes.h"
#include "gui/window_fixture.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "platform/profile_file.h"
#include "record/record_store.h"
#include "record/record_test_support.h"
#include "support/scoped_env.h"
#include "watch/autostart_entry.h"

namespace zl {
namespace {

using test::Until;

class MainWindowWatchTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    options.watch.runs = engine.Factory();
    options.watch.make_tray = [this] {
      auto fake = std::make_unique<test::FakeTray>();
      tray = fake.get();
      fake->available = tray_available;
      return fake;
    };
    options.watch.make_notifier = [] { return std::make_unique<test::FakeNotifier>(); };
    options.watch.tell_in_tray = [this](QWidget*, const QString& text) { told.push_back(text); };
    options.watch.ask_stop = [this](QWidget*, const QString& text) {
      asked_stop.push_back(text);
      return answer_stop;
    };
    options.watch.program_path = "/usr/bin/zephlink";
  }
  void TearDown() override {
    window.reset();
    WindowFixture::TearDown();
  }
  MainWindow& OpenWatching(bool advanced = true) {
    Open();
    if (advanced != window->Advanced()) window->Command(CommandId::kAdvanced);
    window->HostDropDown()->setEditText("eu1.morvane.example");
    window->Command(CommandId::kWatch);
    return *window;
  }
  QList<QAction*> OptionsItems() {
    return window->menuBar()->actions()[window->Advanced() ? 2 : 1]->menu()->actions();
  }

  test::FakeWatchEngine engine;
  test::FakeTray* tray = nullptr;
  bool tray_available = true;
  bool answer_stop = false;
  std::vector<QString> told;
  std::vector<QString> asked_stop;
};

TEST_F(MainWindowWatchTest, TheWatchButtonAfterPollBesideLinkTestInSimpleModeAndInOptions) {
  Open();
  window->Command(CommandId::kAdvanced);
  ASSERT_TRUE(window->Advanced());
  QAction* watch = window->ToolbarAction(CommandId::kWatch);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->toolTip(), "Watch the route to host");
  EXPECT_EQ(window->ToolbarImageOf(CommandId::kWatch), kImgWatch);
  EXPECT_EQ(static_cast<int>(CommandId::kWatch), 40018);
  // Right after Poll, whose place and picture stay as they were; the buttons before keep theirs.
  const QList<QAction*> bar = window->Toolbar()->actions();
  const qsizetype poll = bar.indexOf(window->ToolbarAction(CommandId::kPoll));
  EXPECT_EQ(bar.indexOf(watch), poll + 1);
  EXPECT_EQ(window->ToolbarImageOf(CommandId::kPoll), kImgPoll);
  EXPECT_TRUE(watch->isVisible());
  EXPECT_FALSE(window->SimpleWatchAction()->isVisible());
  EXPECT_EQ(OptionsItems().back()->text(), "&Watch");

  window->Command(CommandId::kAdvanced);
  ASSERT_FALSE(window->Advanced());
  QAction* simple = window->SimpleWatchAction();
  EXPECT_TRUE(simple->isVisible());
  EXPECT_FALSE(watch->isVisible());
  EXPECT_EQ(simple->toolTip(), "Watch the route to host");
  EXPECT_EQ(bar.indexOf(simple), bar.indexOf(window->ToolbarAction(CommandId::kLinkTest)) + 1);
  EXPECT_EQ(window->Toolbar()->widgetForAction(simple)->accessibleName(),
            "Watch the route to host");
  EXPECT_EQ(OptionsItems().back()->text(), "&Watch");
  // Either one watches the drop-down's host, with the interval of [Watch].
  ASSERT_TRUE(WriteProfileString(files.settings_file, "Watch", "Interval", "2500"));
  window->HostDropDown()->setEditText("eu1.morvane.example");
  simple->trigger();
  EXPECT_EQ(engine.started, 1);
  EXPECT_EQ(engine.options.host, "eu1.morvane.example");
  EXPECT_EQ(engine.options.interval_ms, 2500u);
  EXPECT_TRUE(window->Watching().Session().view()->isVisible());
  // Pressed again, it brings up the watch that runs rather than starting another.
  window->Watching().Session().view()->close();
  OptionsItems().back()->trigger();
  EXPECT_EQ(engine.started, 1);
  EXPECT_TRUE(window->Watching().Session().view()->isVisible());
}

// The Link Test holds both Watch buttons and the menu item with the other commands, in either
// mode (a hidden action reads as disabled, so each mode looks at the button it shows).
TEST_F(MainWindowWatchTest, HeldWithTheCommandButtons) {
  Open();
  const auto shown_button = [&] {
    return window->Advanced() ? window->ToolbarAction(CommandId::kWatch)
                              : window->SimpleWatchAction();
  };
  for (bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "let go");
    window->HoldCommandButtonsForTest(hold);
    window->EnableToolbarButton(CommandId::kWatch, !hold);
    for (int mode = 0; mode < 2; ++mode) {
      SCOPED_TRACE(window->Advanced() ? "advanced" : "simple");
      EXPECT_TRUE(shown_button()->isVisible());
      EXPECT_EQ(shown_button()->isEnabled(), !hold);
      // The menu, made anew at the mode switch, keeps the hold.
      EXPECT_EQ(OptionsItems().back()->isEnabled(), !hold);
      window->Command(CommandId::kAdvanced);
    }
  }
  // Held, nothing enables them.
  window->HoldCommandButtonsForTest(true);
  window->EnableToolbarButton(CommandId::kWatch, true);
  EXPECT_FALSE(shown_button()->isEnabled());
  window->Command(CommandId::kAdvanced);
  EXPECT_FALSE(shown_button()->isEnabled());
  window->HoldCommandButtonsForTest(false);
}

TEST_F(MainWindowWatchTest, ClosingWhileWatchingLeavesItInTheTrayAndSaysSoOnce) {
  OpenWatching();
  ASSERT_EQ(engine.started, 1);
  ASSERT_NE(tray, nullptr);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Watching().Session().view()->isVisible());
  EXPECT_TRUE(tray->visible);
  EXPECT_TRUE(window->Watching().Running());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].contains("eu1.morvane.example"));
  EXPECT_EQ(GetProfileString(files.settings_file, "Watch", "TrayToldOnce"), "1");

  // The tray's Open brings both windows back and the icon goes.
  tray->handlers.open();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Watching().Session().view()->isVisible());
  EXPECT_FALSE(tray->visible);

  // Closed again: to the tray, without the box.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(told.size(), 1u);

  // Stopped from the tray: nothing would be left on the screen, so the window comes back.
  tray->handlers.stop();
  EXPECT_FALSE(window->Watching().Running());
  EXPECT_EQ(engine.stopped, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(tray->visible);

  // Without a watch the close is the window's own.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(MainWindowWatchTest, ExitAndTheTraysQuitEndTheProgramAndTheWatch) {
  for (const char* how : {"File, Exit", "the tray's Quit"}) {
    SCOPED_TRACE(how);
    OpenWatching();
    if (std::string(how) == "File, Exit") {
      window->Command(CommandId::kExit);
    } else {
      window->close();  // into the tray first
      ASSERT_TRUE(tray->visible);
      tray->handlers.quit();
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Watching().Running());
    EXPECT_FALSE(tray->visible);
    window.reset();
    engine = {};
  }
  EXPECT_TRUE(asked_stop.empty());
}

TEST_F(MainWindowWatchTest, WithoutATrayClosingAsksWhetherToStopWatching) {
  tray_available = false;
  OpenWatching();
  answer_stop = false;
  window->close();
  ASSERT_EQ(asked_stop.size(), 1u);
  EXPECT_TRUE(asked_stop[0].contains("eu1.morvane.example"));
  EXPECT_TRUE(window->Watching().Running());
  EXPECT_TRUE(window->isMinimized() || window->isVisible());
  EXPECT_FALSE(tray->visible);
  EXPECT_TRUE(told.empty());

  answer_stop = true;
  window->close();
  EXPECT_EQ(asked_stop.size(), 2u);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Watching().Running());
  EXPECT_EQ(engine.stopped, 1);
}

TEST_F(MainWindowWatchTest, StartedAtLogInItWatchesFromTheTrayOrMinimised) {
  for (bool has_tray : {true, false}) {
    SCOPED_TRACE(has_tray ? "tray" : "no tray");
    tray_available = has_tray;
    Start();
    window->HostDropDown()->setEditText("eu1.morvane.example");
    window->StartWatchingInTray();
    EXPECT_EQ(engine.started, 1);
    EXPECT_EQ(tray->visible, has_tray);
    EXPECT_EQ(window->isVisible() && !window->isMinimized(), false);
    EXPECT_FALSE(window->Watching().Session().view()->isVisible());
    EXPECT_TRUE(told.empty());
    window.reset();
    engine = {};
  }
}

TEST_F(MainWindowWatchTest, TheLogInSettingMakesAndRemovesTheAutostartEntry) {
  const std::string config = (dir / "config").string();
  const test::ScopedEnv xdg("XDG_CONFIG_HOME", config);
  Open();
  WatchSettings before = window->Watching().Settings();
  WatchSettings after = before;
  after.start_at_login = true;
  after.interval_ms = 5000;
  window->Watching().ApplySettings(before, after);
  EXPECT_TRUE(AutostartEntryExists());
  EXPECT_EQ(window->Watching().Settings().interval_ms, 5000);
  EXPECT_EQ(GetProfileString(files.settings_file, "Watch", "StartAtLogin"), "1");
  window->Watching().ApplySettings(after, before);
  EXPECT_FALSE(AutostartEntryExists());
  EXPECT_EQ(window->Watching().Settings(), before);
}

// A new interval from the settings dialog starts the watch of the same host again at it; the
// other settings reach the running watch as they are.
TEST_F(MainWindowWatchTest, ANewIntervalStartsTheWatchAgainAtIt) {
  OpenWatching();
  ASSERT_EQ(engine.started, 1);
  WatchSettings before = window->Watching().Settings();
  WatchSettings after = before;
  after.alert_loss_percent = 7;
  window->Watching().ApplySettings(before, after);
  EXPECT_EQ(engine.started, 1);
  before = after;
  after.interval_ms = 500;
  window->Watching().ApplySettings(before, after);
  EXPECT_EQ(engine.started, 2);
  EXPECT_EQ(engine.stopped, 1);
  EXPECT_EQ(engine.options.host, "eu1.morvane.example");
  EXPECT_EQ(engine.options.interval_ms, 500u);
  EXPECT_TRUE(window->Watching().Running());
}

// The live view's "Route History..." opens the Latency History window on the record's route
// toward the watched host (once: pressed again, the same window comes up), reached from the
// keyboard after the table.
TEST_F(MainWindowWatchTest, TheLiveViewOpensTheRecordedRouteOfTheWatchedHost) {
  const std::string record = (dir / "route.sqlite").string();
  options.record_file = record;
  {
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    RecordStore store(record);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events{PollingMark{now - 10 * kMinuteMs, true}};
    for (int64_t t = now - 10 * kMinuteMs; t < now - 1000; t += 5000) {
      for (int hop = 1; hop <= 3; ++hop) {
        RecordSample s = test::Sample(t, hop == 3 ? "eu1.morvane.example" : "r.example", 9000u, hop,
                                      hop == 3 ? "203.0.113.9" : "198.51.100.1");
        s.target = "eu1.morvane.example";
        events.push_back(s);
      }
    }
    ASSERT_EQ(store.Write(events, now - 1000), RecordStatus::kRecording);
    store.Close(now - 1000);
  }
  OpenWatching();
  RouteViewWindow* view = window->Watching().Session().view();
  QPushButton* button = view->history_button();
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "Route &History...");
  EXPECT_EQ(button->accessibleName(), "Route History");
  EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
  // Tab from the table: the next control that takes focus.
  QWidget* next = view->table();
  do {
    next = next->nextInFocusChain();
  } while (next != view->table() && (view->table()->isAncestorOf(next) || !next->isVisible() ||
                                     !(next->focusPolicy() & Qt::TabFocus)));
  EXPECT_EQ(next, button);

  const auto charts = [] {
    std::vector<LatencyHistoryWindow*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* chart = qobject_cast<LatencyHistoryWindow*>(w); chart && chart->isVisible())
        shown.push_back(chart);
    }
    return shown;
  };
  button->click();
  ASSERT_EQ(charts().size(), 1u);
  LatencyHistoryWindow* chart = charts()[0];
  EXPECT_TRUE(chart->RouteShown());
  EXPECT_EQ(chart->Route()->Chart().lanes.size(), 3u);
  button->click();
  EXPECT_EQ(charts(), std::vector<LatencyHistoryWindow*>{chart});
}

}  // namespace
}  // namespace zl
