// The route watch's window side with a scripted engine: the live view's rows and charts, the
// engine's thread handed over to the window's, the tray's state and the alerts.
#include "watch/ui/watch_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <thread>

#include "gui/watch_fakes.h"
#include "gui/window_fixture.h"
#include "watch/ui/hop_chart.h"
#include "watch/ui/route_view_window.h"

namespace zl {
namespace {

using test::FakeNotifier;
using test::FakeTray;
using test::FakeWatchEngine;
using test::Route;

struct SessionRig {
  FakeWatchEngine engine;
  FakeTray* tray = nullptr;
  FakeNotifier* notifier = nullptr;
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<WatchSession> session;

  SessionRig() {
    WatchSession::Parts parts;
    parts.start_run = engine.Factory();
    auto fake_tray = std::make_unique<FakeTray>();
    tray = fake_tray.get();
    parts.tray = std::move(fake_tray);
    auto fake_notifier = std::make_unique<FakeNotifier>();
    notifier = fake_notifier.get();
    parts.notifier = std::move(fake_notifier);
    parts.clock = [this] { return now; };
    session = std::make_unique<WatchSession>(std::move(parts));
  }
  bool Start(WatchSettings settings = {}) {
    WatchOptions options;
    options.host = "eu1.morvane.example";
    return session->Start(options, settings);
  }
  // What the engine tells, from a thread of its own as the engine's is, served on this one.
  void Tell(const RouteSnapshot& snapshot) {
    RouteObserver* observer = engine.observer;
    std::thread([observer, snapshot] { observer->OnSnapshot(snapshot); }).join();
    QCoreApplication::processEvents();
  }
  void At(int seconds) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds);
  }
};

TEST(RouteViewTest, ARowPerHopWithItsFiguresAndEachAddressOfABalancedHopApart) {
  SessionRig rig;
  ASSERT_TRUE(rig.Start());
  RouteViewWindow* view = rig.session->view();
  ASSERT_TRUE(view->isVisible());
  QTreeWidget* table = view->table();
  QStringList titles;
  for (int c = 0; c < table->columnCount(); ++c) titles << table->headerItem()->text(c);
  EXPECT_EQ(titles, (QStringList{"Hop", "Address", "Name", "Sent", "Loss (1 min)", "Loss", "Last",
                                 "Median", "Best", "Worst", "Jitter", "Last 10 minutes"}));

  RouteSnapshot route = Route(3, 5, 420);
  // Hop 2 is balanced over two routers, the second answering now.
  HopAddress other = route.hops[1].addresses[0];
  other.address = test::Address("198.51.100.77");
  other.name = "";
  other.rtt = {40, 8250, 8250, 8000, 9000, 0};
  route.hops[1].addresses.push_back(other);
  route.hops[1].current = 1;
  rig.Tell(route);

  ASSERT_EQ(table->topLevelItemCount(), 3);
  QTreeWidgetItem* server = table->topLevelItem(2);
  const QStringList expected{
      "3",   "203.0.113.9", "eu1.morvane.example", "100", "5 %", "5 %", "420", "420", "420",
      "423", "1.2"};
  for (int c = 0; c < RouteViewWindow::kChartColumn; ++c)
    EXPECT_EQ(server->text(c), expected[c]) << RouteViewWindow::ColumnTitle(c).toStdString();
  EXPECT_EQ(server->data(RouteViewWindow::kHopColumn, Qt::UserRole).toInt(), 3);
  EXPECT_EQ(server->toolTip(RouteViewWindow::kHopColumn), "Hop 3: below average");

  QTreeWidgetItem* balanced = table->topLevelItem(1);
  EXPECT_EQ(balanced->text(RouteViewWindow::kAddressColumn), "198.51.100.77");
  ASSERT_EQ(balanced->childCount(), 2);
  EXPECT_EQ(balanced->child(0)->text(RouteViewWindow::kAddressColumn), "198.51.100.2");
  EXPECT_EQ(balanced->child(0)->text(RouteViewWindow::kMedianColumn), "20");
  EXPECT_EQ(balanced->child(1)->text(RouteViewWindow::kAddressColumn), "198.51.100.77");
  EXPECT_EQ(balanced->child(1)->text(RouteViewWindow::kMedianColumn), "8.3");
  EXPECT_EQ(balanced->child(1)->text(RouteViewWindow::kSentColumn), "40");

  // Each hop's chart beside it, named for assistive technology.
  for (int hop = 1; hop <= 3; ++hop) {
    HopChart* chart = view->ChartOf(hop);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->accessibleName(), QString("Hop %1, the last ten minutes").arg(hop));
  }

  // The route grows shorter: the rows and charts of the hops gone go with them.
  rig.Tell(Route(2));
  EXPECT_EQ(table->topLevelItemCount(), 2);
  EXPECT_EQ(view->ChartOf(3), nullptr);
  EXPECT_EQ(table->topLevelItem(1)->childCount(), 0);
}

TEST(RouteViewTest, ChartsKeepTenMinutesOfEachHop) {
  HopHistory history;
  const auto round = [](int64_t ms, std::optional<uint32_t> rtt) {
    RouteRound r;
    r.sent_ms = ms;
    r.probes = {{1, ms, {}, rtt, 0, false}, {2, ms, {}, std::nullopt, 11010, false}};
    return r;
  };
  history.Add(round(0, 5000));
  history.Add(round(1000, 90000));
  history.Add(round(HopHistory::kSpanMs, 7000));
  EXPECT_EQ(history.PointsOf(1).size(), 3u);  // the first is exactly ten minutes old
  EXPECT_EQ(history.LongestRttUs(), 90000u);
  history.Add(round(HopHistory::kSpanMs + 1001, 7000));
  ASSERT_EQ(history.PointsOf(1).size(), 2u);
  EXPECT_EQ(history.PointsOf(1).front().sent_ms, HopHistory::kSpanMs);
  EXPECT_EQ(history.LongestRttUs(), 7000u);
  EXPECT_EQ(history.PointsOf(2).size(), 2u);
  EXPECT_FALSE(history.PointsOf(2).back().rtt_us);
  EXPECT_TRUE(history.PointsOf(9).empty());
  // The clock set back five minutes: what was before is of another time line, and goes.
  history.Add(round(HopHistory::kSpanMs + 1001 - 5 * 60'000, 6000));
  ASSERT_EQ(history.PointsOf(1).size(), 1u);
  EXPECT_EQ(history.PointsOf(1).front().rtt_us, 6000u);
  EXPECT_EQ(history.newest_ms(), HopHistory::kSpanMs + 1001 - 5 * 60'000);
}

TEST(RouteViewTest, EscapeAndCtrlWCloseTheViewAndLeaveTheWatchRunning) {
  SessionRig rig;
  ASSERT_TRUE(rig.Start());
  RouteViewWindow* view = rig.session->view();
  for (const QKeyCombination key :
       {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
    rig.session->ShowView();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->table()->setFocus();
    QTest::keyClick(view->table(), key.key(), key.keyboardModifiers());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(rig.session->Running());
  }
  // Every control is named, and Tab reaches the buttons.
  EXPECT_FALSE(view->stop_button()->accessibleName().isEmpty());
  EXPECT_FALSE(view->status_label()->accessibleName().isEmpty());
  EXPECT_FALSE(view->table()->accessibleName().isEmpty());
  EXPECT_EQ(view->stop_button()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST(WatchSessionTest, StopsByTheViewOrTheTrayAndDropsWhatAStoppedWatchStillPosted) {
  SessionRig rig;
  int ended = 0;
  rig.session->on_ended = [&] { ++ended; };
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.engine.options.host, "eu1.morvane.example");

  // A snapshot posted by the engine's thread, not yet served when the user stops.
  RouteObserver* observer = rig.engine.observer;
  std::thread([observer] { observer->OnSnapshot(Route(4)); }).join();
  rig.session->view()->stop_button()->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(rig.session->Running());
  EXPECT_EQ(rig.engine.stopped, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(rig.session->view()->table()->topLevelItemCount(), 0);
  EXPECT_FALSE(rig.session->view()->stop_button()->isEnabled());

  ASSERT_TRUE(rig.Start());
  rig.tray->handlers.stop();
  EXPECT_FALSE(rig.session->Running());
  EXPECT_EQ(ended, 2);

  // A watch that ends by itself says so last; the session lets it go.
  ASSERT_TRUE(rig.Start());
  observer = rig.engine.observer;
  RouteSnapshot last = Route(2);
  last.status = WatchStatus::kHostUnresolved;
  std::thread([observer, last] { observer->OnStopped(last); }).join();
  ASSERT_TRUE(test::Until([&] { return !rig.session->Running(); }));
  EXPECT_EQ(ended, 3);

  rig.engine.refuse = true;
  EXPECT_FALSE(rig.Start());
  EXPECT_FALSE(rig.session->Running());
}

TEST(WatchSessionTest, TheTrayShowsTheServersLastMinute) {
  SessionRig rig;
  ASSERT_TRUE(rig.Start());
  rig.Tell(Route(3, 1, 420));
  EXPECT_EQ(rig.tray->rating, 3);
  EXPECT_EQ(rig.tray->tooltip,
            "Zephlink: watching eu1.morvane.example\nLast minute: median 420 ms, jitter 1.2 ms, "
            "loss 1 %");
  RouteSnapshot unreached = Route(3);
  unreached.reached = false;
  unreached.status = WatchStatus::kServerUnreached;
  rig.Tell(unreached);
  EXPECT_EQ(rig.tray->rating, 7);
  EXPECT_EQ(rig.tray->tooltip,
            "Zephlink: watching eu1.morvane.example\nThe route does not reach the server: the "
            "last hops do not answer");
}

// The alerts over a scripted watch: the loss naming its hop, quiet while it lasts, good again
// after two minutes, nothing when notifications are off.
TEST(WatchSessionTest, AlertsGoToTheNotifierWithTheHopWhereTheFaultBegins) {
  SessionRig rig;
  ASSERT_TRUE(rig.Start());
  rig.At(30);
  rig.Tell(Route(4, 10));  // under a minute, but 100 probes: judged
  ASSERT_EQ(rig.notifier->told.size(), 1u);
  RouteSnapshot lossy = Route(4, 10);
  lossy.loss_begins_hop = 3;
  rig.At(40);
  rig.Tell(lossy);
  EXPECT_EQ(rig.notifier->told.size(), 1u);  // the same condition, told already
  rig.At(50);
  rig.Tell(Route(4, 0));
  rig.At(169);
  rig.Tell(Route(4, 0));
  EXPECT_EQ(rig.notifier->told.size(), 1u);
  rig.At(170);
  rig.Tell(Route(4, 0));
  ASSERT_EQ(rig.notifier->told.size(), 2u);
  EXPECT_EQ(rig.notifier->told[1].first, "The route to eu1.morvane.example is good again");

  rig.session->Stop();
  rig.notifier->told.clear();
  WatchSettings quiet;
  quiet.notifications = false;
  ASSERT_TRUE(rig.Start(quiet));
  rig.At(400);
  rig.Tell(lossy);
  EXPECT_TRUE(rig.notifier->told.empty());

  // A new watch starts afresh, with the user's thresholds.
  WatchSettings strict;
  strict.alert_loss_percent = 50;
  strict.alert_rating = 2;
  ASSERT_TRUE(rig.Start(strict));
  rig.At(500);
  rig.Tell(lossy);
  EXPECT_TRUE(rig.notifier->told.empty());
  rig.Tell(Route(4, 0, 300));  // "average"
  ASSERT_EQ(rig.notifier->told.size(), 1u);
  EXPECT_EQ(rig.notifier->told[0].first, "Slow route to eu1.morvane.example");

  rig.session->Stop();
  ASSERT_TRUE(rig.Start());
  rig.At(900);
  rig.Tell(lossy);
  ASSERT_EQ(rig.notifier->told.size(), 2u);
  EXPECT_EQ(rig.notifier->told[1].second,
            "The server lost 10 % of its probes over the last minute; the loss begins at hop 3 "
            "(198.51.100.3).");
}

TEST(WatchNotifierTest, TheBodyIsEscapedForADaemonThatReadsMarkup) {
  const QString text = "Loss at <b>host</b> & \"more\"";
  EXPECT_EQ(NotificationBody(text, true), "Loss at &lt;b&gt;host&lt;/b&gt; &amp; &quot;more&quot;");
  EXPECT_EQ(NotificationBody(text, false), text);
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// Another instance's request to show the watch comes on the lock's thread; the view comes up on
// the window's, and a refused start says why.
TEST(WatchSessionTest, AShowRequestRaisesTheViewAndARefusalSaysWhy) {
  SessionRig rig;
  int opened = 0;
  rig.session->on_open = [&] { ++opened; };
  ASSERT_TRUE(rig.Start());
  rig.session->view()->close();
  std::thread(rig.engine.show).join();
  ASSERT_TRUE(test::Until([&] { return rig.session->view()->isVisible(); }));
  EXPECT_EQ(opened, 1);

  rig.engine.refuse = true;
  EXPECT_FALSE(rig.Start());
  EXPECT_EQ(rig.session->refusal(), "Another watch runs.");
  EXPECT_EQ(rig.session->view()->status_label()->text(), "The watch has stopped");
}

}  // namespace
}  // namespace zl

#include "platform/net_services.h"
#include "record/record_test_support.h"
#include "support/fakes.h"
#include "watch/ui/route_watch_run.h"

namespace zl {
namespace {

// The machine's engine on a scripted echo service: its rounds reach the view, and a second
// watch of this user is refused, naming this process, and asks the first to show itself.
TEST(RouteWatchRunTest, TheEnginesFiguresReachTheViewAndASecondWatchIsRefused) {
  test::ScratchDir dir;
  test::FakeResolver resolver;
  resolver.AddHost("eu1.morvane.example", "eu1.morvane.example", {"203.0.113.9"});
  test::FakeEchoService echo;
  echo.SetScript([](const EchoOptions& o) {
    if (o.ttl < 2) return EchoReply{test::Ip("198.51.100.1"), 11013, 3};
    return EchoReply{o.destination, 0, 20};
  });
  const WatchRunFactory runs =
      RouteWatchRuns(NetServices{&resolver, &echo}, nullptr, [&] { return dir.path() + "/"; });
  const auto make = [&] {
    WatchSession::Parts parts;
    parts.start_run = runs;
    parts.tray = std::make_unique<test::FakeTray>();
    parts.notifier = std::make_unique<test::FakeNotifier>();
    return std::make_unique<WatchSession>(std::move(parts));
  };
  auto first = make();
  auto second = make();
  int first_opened = 0;
  first->on_open = [&] { ++first_opened; };
  WatchOptions options;
  options.host = "eu1.morvane.example";
  options.interval_ms = 200;
  options.max_hops = 5;
  ASSERT_TRUE(first->Start(options, {}));
  ASSERT_TRUE(test::Until([&] {
    QCoreApplication::processEvents();
    QTreeWidget* table = first->view()->table();
    return table->topLevelItemCount() == 2 &&
           table->topLevelItem(1)->text(RouteViewWindow::kAddressColumn) == "203.0.113.9";
  })) << "the engine's snapshot never reached the view";
  EXPECT_EQ(first->view()->table()->topLevelItem(0)->text(RouteViewWindow::kAddressColumn),
            "198.51.100.1");

  first->view()->close();
  EXPECT_FALSE(second->Start(options, {}));
  EXPECT_EQ(second->refusal().toStdString(), "Another route watch of yours runs (process " +
                                                 std::to_string(getpid()) +
                                                 "); it was asked to show itself.");
  ASSERT_TRUE(test::Until([&] {
    QCoreApplication::processEvents();
    return first->view()->isVisible();
  })) << "the running watch was not shown";
  EXPECT_EQ(first_opened, 1);

  // Once the first has stopped, the lock is free for the next.
  first->Stop();
  EXPECT_TRUE(second->Start(options, {}));
  second->Stop();
}

}  // namespace
}  // namespace zl

#include <QImage>

namespace zl {
namespace {

int PixelsLike(const QImage& image, const QRect& where, const std::function<bool(QColor)>& like) {
  int n = 0;
  for (int y = where.top(); y <= where.bottom(); ++y)
    for (int x = where.left(); x <= where.right(); ++x)
      if (like(image.pixelColor(x, y))) ++n;
  return n;
}

// A chart of ten minutes at the fastest interval draws its line and its losses where they
// happened; a lone answer between two losses still shows.
TEST(RouteViewTest, AHopsChartDrawsItsLineAndMarksEachLoss) {
  HopHistory history;
  const int64_t span = HopHistory::kSpanMs;
  for (int64_t t = 0; t <= span; t += 200) {
    RouteRound round;
    const bool lost = t >= span / 2 && t < span / 2 + 2000;  // the middle: lost, but for one
    const bool lone = t == span / 2 + 1000;
    round.probes = {
        {1, t, {}, lost && !lone ? std::nullopt : std::optional<uint32_t>(20000), 0, false}};
    history.Add(round);
  }
  HopChart chart(history, 1);
  chart.resize(200, 40);
  chart.SetScale(40000);
  const QImage image = chart.grab().toImage();
  const auto red = [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
  const auto blue = [](QColor c) { return c.blue() > 120 && c.blue() - c.red() > 50; };
  const int w = image.width();
  // Losses only in the middle, along the top.
  EXPECT_GT(PixelsLike(image, QRect(w / 2 - 2, 0, 5, image.height() / 2), red), 0);
  EXPECT_EQ(PixelsLike(image, QRect(0, 0, w / 2 - 3, image.height()), red), 0);
  EXPECT_EQ(PixelsLike(image, QRect(w / 2 + 4, 0, w / 2 - 4, image.height()), red), 0);
  // The line at half the scale's height, on both sides of the losses.
  const QRect middle_band(0, image.height() / 2 - 3, w, 7);
  EXPECT_GT(PixelsLike(image, middle_band.adjusted(0, 0, -w / 2 - 4, 0), blue), w / 4);
  EXPECT_GT(PixelsLike(image, middle_band.adjusted(w / 2 + 4, 0, 0, 0), blue), w / 4);
}

// Each hop's chart is tall enough to read (three lines of text, its row as tall), a further
// address's row stays a line of text, and thirty hops fit the screen with the list scrolling.
TEST(RouteViewTest, ChartsHaveARealHeightAndThirtyHopsScroll) {
  RouteViewWindow view;
  view.Begin(QStringLiteral("eu1.morvane.example"));
  RouteSnapshot route = Route(30);
  HopAddress other = route.hops[1].addresses[0];
  other.address = test::Address("198.51.100.77");
  route.hops[1].addresses.push_back(other);
  view.ShowSnapshot(route);
  view.show();
  QApplication::processEvents();
  const int line = view.fontMetrics().height();
  QTreeWidget* table = view.table();
  for (int hop : {1, 2, 30}) {
    SCOPED_TRACE(hop);
    HopChart* chart = view.ChartOf(hop);
    ASSERT_NE(chart, nullptr);
    const QModelIndex index = table->model()->index(hop - 1, RouteViewWindow::kChartColumn);
    const QRect row = table->visualRect(index);
    EXPECT_GE(row.height(), 3 * line);
    if (hop == 1) {
      EXPECT_GE(chart->height(), 3 * line);
      EXPECT_GE(chart->width(), 30 * view.fontMetrics().horizontalAdvance(QLatin1Char('0')));
    }
  }
  table->expandAll();
  QApplication::processEvents();
  const QRect child = table->visualItemRect(table->topLevelItem(1)->child(1));
  EXPECT_LT(child.height(), 2 * line);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(view.width(), screen.width());
  EXPECT_LE(view.height(), screen.height());
  EXPECT_TRUE(table->verticalScrollBar()->isVisible());
}

// The charts' shared scale tops at a round figure at or above the longest round trip.
TEST(RouteViewTest, TheChartsScaleTopsAtARoundFigure) {
  const struct {
    uint32_t longest_us, top_us;
  } cases[] = {{0, 1000},          {999, 1000},        {1000, 1000},          {1001, 2000},
               {3500, 4000},       {4001, 5000},       {5001, 10000},         {48'000, 50'000},
               {115'000, 200'000}, {400'000, 400'000}, {1'999'999, 2'000'000}};
  for (const auto& c : cases) EXPECT_EQ(ChartTopUs(c.longest_us), c.top_us) << c.longest_us;
}

}  // namespace
}  // namespace zl
