// The Latency History's Route view over a fixed record of a traced route: the route in the Host
// list and the View list, a lane per hop with its addresses, the time cursor and the table of
// every hop under it, where loss begins and the router that only rate-limits its answers, a
// route change's hover text, zoom and Back, the figures beside the lanes, and a 30-hop route in
// a window of 1280 x 800.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolTip>

#include "evidence/route_marks.h"
#include "gui/in_process_history_factory.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "history/view/open_history_window.h"
#include "record/record_store.h"
#include "record/record_test_support.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

using Range = LatencyHistoryWindow::Range;

constexpr char kEntry[] = "Iron Coast (ironcoast.morvane.example)";
constexpr char kTarget[] = "ironcoast.morvane.example";

RecordSample HopSample(int64_t t, int hop, std::string host, std::string address,
                       std::optional<uint32_t> rtt) {
  RecordSample s = test::Sample(t, std::move(host), rtt, hop, std::move(address));
  s.entry = kEntry;
  s.target = kTarget;
  return s;
}

// Forty minutes of a traced route polled every 5 s, up to the test's "now": hop 1 answers in
// 1 ms; hop 2 answers one probe in six all along while no hop after it loses in the first half
// (a router that rate-limits its answers); hop 3 answers from 198.51.100.3, and from
// 198.51.100.33 for the last twenty minutes (a route change); in the last ten minutes hop 3 and
// the server (hop 4) lose every third probe, less than half hop 2's share: the loss begins at
// hop 3.
class RouteHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = QDateTime::currentMSecsSinceEpoch();
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordSample> samples;
    int n = 0;
    for (int64_t t = now - 40 * kMinuteMs; t < now - 1000; t += 5000, ++n) {
      const bool late = t >= now - 10 * kMinuteMs;
      const bool lost_on = late && n % 3 == 0;
      samples.push_back(HopSample(t, 1, "gw.example", "192.0.2.1", 1000));
      samples.push_back(HopSample(t, 2, "198.51.100.2", "198.51.100.2",
                                  n % 6 != 0 ? std::nullopt : std::optional<uint32_t>(4000)));
      const bool changed = t >= now - 20 * kMinuteMs;
      samples.push_back(HopSample(t, 3, changed ? "r3b.example" : "r3.example",
                                  changed ? "198.51.100.33" : "198.51.100.3",
                                  lost_on ? std::nullopt : std::optional<uint32_t>(20'000)));
      samples.push_back(HopSample(t, 4, kTarget, "203.0.113.4",
                                  lost_on ? std::nullopt : std::optional<uint32_t>(30'000)));
    }
    std::vector<RecordEvent> events{PollingMark{now - 40 * kMinuteMs, true}};
    events.insert(events.end(), samples.begin(), samples.end());
    ASSERT_EQ(store.Write(events, now - 1000), RecordStatus::kRecording);
    store.Close(now - 1000);
  }

  LatencyHistoryWindow* Show(int width = 1100, int height = 620) {
    auto* window = new LatencyHistoryWindow(QString::fromLatin1(kTarget), {}, nullptr);
    owned.reset(window);
    window->resize(width, height);
    window->show();
    window->ShowRecord(path, kEntry, false);
    return window;
  }
  static int RouteItem(LatencyHistoryWindow* w) {
    return w->HostBox()->findText(QStringLiteral("Route to ") + QString::fromLatin1(kEntry));
  }
  static QString Cell(RouteHistoryView* view, int hop, int column) {
    const QTableWidgetItem* item = view->Table()->item(hop - 1, column);
    return item ? item->text() : QString();
  }
  static bool ShowsFigure(LatencyHistoryWindow* w, const QString& text) {
    for (QLabel* label : w->FigureLabels())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }
  // The interval of the route's chart that starts `minutes_ago` before now, or just after.
  int IntervalAgo(const RouteChart& chart, int minutes_ago) const {
    return RouteIntervalAt(chart, now - minutes_ago * kMinuteMs);
  }

  test::ScratchDir scratch;
  std::string path = scratch.File("record.sqlite");
  int64_t now = 0;
  std::unique_ptr<LatencyHistoryWindow> owned;
};

TEST_F(RouteHistoryTest, TheHostListOffersTheRouteAndTheViewSwitchesBetween) {
  LatencyHistoryWindow* w = Show();
  EXPECT_FALSE(w->RouteShown());
  const int item = RouteItem(w);
  ASSERT_GE(item, 0);
  // The server's entry has a route: the View list offers it.
  auto* views = qobject_cast<QStandardItemModel*>(w->ViewBox()->model());
  ASSERT_TRUE(views);
  EXPECT_TRUE(views->item(1)->isEnabled());

  w->HostBox()->setCurrentIndex(item);
  emit w->HostBox()->activated(item);
  ASSERT_TRUE(w->RouteShown());
  EXPECT_TRUE(w->Route()->isVisible());
  EXPECT_FALSE(w->ChartArea()->isVisible());
  EXPECT_EQ(w->ViewBox()->currentIndex(), 1);
  EXPECT_EQ(w->CurrentRange(), Range::kDay);
  EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("Route to ") + kEntry));
  const RouteChart& chart = w->Route()->Chart();
  ASSERT_EQ(chart.lanes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(chart.lanes[i].hop, static_cast<int>(i) + 1);
  EXPECT_EQ(chart.lanes[2].addresses, (std::vector<std::string>{"198.51.100.3", "198.51.100.33"}));
  // No live line for a route: the record's ranges only.
  auto* ranges = qobject_cast<QStandardItemModel*>(w->RangeBox()->model());
  EXPECT_FALSE(ranges->item(0)->isEnabled());

  // Back to the host's own chart by the View list, and to the route again.
  w->ViewBox()->setCurrentIndex(0);
  emit w->ViewBox()->activated(0);
  EXPECT_FALSE(w->RouteShown());
  EXPECT_TRUE(w->ChartArea()->isVisible());
  EXPECT_FALSE(w->Route()->isVisible());
  EXPECT_FALSE(w->RecordShown().empty()) << "the server's row";
  w->ViewBox()->setCurrentIndex(1);
  emit w->ViewBox()->activated(1);
  EXPECT_TRUE(w->RouteShown());

  // A host with no route toward it: the View list does not offer one.
  w->SetRecordHost("gw.example");
  EXPECT_FALSE(views->item(1)->isEnabled());
  EXPECT_FALSE(w->SetRoute("gw.example"));
  EXPECT_FALSE(w->RouteShown());
}

TEST_F(RouteHistoryTest, TheCursorsTableIsATraceAtThatMoment) {
  LatencyHistoryWindow* w = Show();
  ASSERT_TRUE(w->SetRoute(kTarget));
  w->SetRange(Range::kHour);
  RouteHistoryView* view = w->Route();
  const RouteChart& chart = view->Chart();
  ASSERT_EQ(view->Table()->rowCount(), 4);
  // Opened on the latest interval.
  EXPECT_EQ(view->CursorInterval(), chart.intervals - 1);

  // A click on hop 2's lane 30 minutes ago: the cursor there, the table gives every hop.
  const int early = IntervalAgo(chart, 30);
  QWidget* lanes = view->Lanes();
  const QPoint at = view->PointOf(1, early);
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, p, lanes->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(lanes, &event);
  };
  send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(view->CursorInterval(), early);
  for (int hop = 1; hop <= 4; ++hop) {
    const IntervalSummary& s = chart.lanes[hop - 1].cells[early].summary;
    EXPECT_EQ(Cell(view, hop, RouteHistoryView::kHopColumn), QString::number(hop));
    EXPECT_EQ(Cell(view, hop, RouteHistoryView::kSentColumn), QString::number(s.count)) << hop;
    EXPECT_GT(s.count, 0u) << hop;
  }
  EXPECT_EQ(Cell(view, 1, RouteHistoryView::kMedianColumn), "1.00 ms");
  EXPECT_EQ(Cell(view, 4, RouteHistoryView::kMedianColumn), "30.0 ms");
  // Half an hour ago hop 3 answered from its first address only (the change came ten minutes
  // later).
  EXPECT_EQ(Cell(view, 3, RouteHistoryView::kAddressColumn), "198.51.100.3");
  EXPECT_EQ(Cell(view, 1, RouteHistoryView::kNameColumn), "gw.example");
  EXPECT_EQ(Cell(view, 1, RouteHistoryView::kJitterColumn), "0.000 ms");
  // Hop 2 loses alone: named as a router that rate-limits, greyed; loss begins nowhere.
  EXPECT_TRUE(Cell(view, 2, RouteHistoryView::kNoteColumn).contains("rate-limits its answers"));
  EXPECT_EQ(view->Table()->item(1, RouteHistoryView::kLossColumn)->foreground().color(),
            view->palette().color(QPalette::Disabled, QPalette::Text));
  EXPECT_EQ(view->Marks().intervals[early].loss_begins_hop, 0);
  EXPECT_TRUE(Cell(view, 4, RouteHistoryView::kNoteColumn).isEmpty());

  // The arrow keys move it an interval at a time, End to the latest: where loss begins at hop 3.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(lanes, &right);
  EXPECT_EQ(view->CursorInterval(), early + 1);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(lanes, &left);
  QApplication::sendEvent(lanes, &left);
  EXPECT_EQ(view->CursorInterval(), early - 1);
  view->SetCursorTime(now - 5 * kMinuteMs);
  const int late = view->CursorInterval();
  EXPECT_EQ(view->Marks().intervals[late].loss_begins_hop, 3);
  // Its 20 ms over hop 2's 4 ms carry on to the server's 30 ms: the delay begins there too.
  EXPECT_EQ(Cell(view, 3, RouteHistoryView::kNoteColumn).toStdString(),
            "loss begins here; delay begins here");
  EXPECT_EQ(Cell(view, 4, RouteHistoryView::kNoteColumn).toStdString(),
            "loses what a hop before it lost");
  EXPECT_TRUE(view->CursorLabel()->text().startsWith("At the cursor: "));
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(lanes, &end);
  EXPECT_EQ(view->CursorInterval(), chart.intervals - 1);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QApplication::sendEvent(lanes, &home);
  EXPECT_EQ(view->CursorInterval(), 0);
}

TEST_F(RouteHistoryTest, HoverNamesTheRouteChangeAndTheRateLimitingRouter) {
  LatencyHistoryWindow* w = Show();
  ASSERT_TRUE(w->SetRoute(kEntry));
  w->SetRange(Range::kHour);
  RouteHistoryView* view = w->Route();
  const RouteChart& chart = view->Chart();
  ASSERT_EQ(chart.changes.size(), 1u);
  const RouteChangeMark& change = chart.changes[0];
  EXPECT_EQ(change.hop, 3);
  EXPECT_NEAR(static_cast<double>(change.time_ms), now - 20 * kMinuteMs, chart.interval_ms);
  // On the change's mark, in any lane: the old address and the new.
  const int index = RouteIntervalAt(chart, change.time_ms);
  const QPoint mark(view->PointOf(0, index).x() -
                        (view->PointOf(0, index + 1).x() - view->PointOf(0, index).x()) / 2,
                    view->PointOf(0, index).y());
  const QString text = view->TextAt(mark);
  EXPECT_TRUE(text.startsWith("Route change at hop 3")) << text.toStdString();
  EXPECT_TRUE(text.contains("From 198.51.100.3 to 198.51.100.33")) << text.toStdString();

  // Hop 2 early on: its figures and why its loss is no matter; late, the lane says where the
  // loss begins.
  const QString hop2 = view->TextAt(view->PointOf(1, IntervalAgo(chart, 30)));
  EXPECT_TRUE(hop2.startsWith("Hop 2: 198.51.100.2")) << hop2.toStdString();
  EXPECT_TRUE(hop2.contains("A router that rate-limits its answers")) << hop2.toStdString();
  EXPECT_TRUE(hop2.contains("Jitter: ")) << hop2.toStdString();
  EXPECT_TRUE(hop2.contains("Loss bursts: ")) << hop2.toStdString();
  const QString hop1 = view->TextAt(view->PointOf(0, IntervalAgo(chart, 5)));
  EXPECT_TRUE(hop1.contains("Loss begins at hop 3")) << hop1.toStdString();
  // Left of the lanes' plot (the labels), and below the last lane: nothing.
  EXPECT_TRUE(view->TextAt(QPoint(2, view->PointOf(0, 0).y())).isEmpty());
  EXPECT_TRUE(view->TextAt(QPoint(mark.x(), view->Lanes()->height() - 2)).isEmpty());

  // Beside the chart: where loss begins over the span, and the last hop's figures.
  EXPECT_TRUE(ShowsFigure(w, "Hops: 4"));
  EXPECT_TRUE(ShowsFigure(w, "Route changes: 1"));
  bool begins = false;
  for (QLabel* label : w->FigureLabels())
    begins = begins || label->text().startsWith("Loss begins: ");
  EXPECT_TRUE(begins);
}

TEST_F(RouteHistoryTest, ADragZoomsTheLanesAndBackReturns) {
  LatencyHistoryWindow* w = Show();
  ASSERT_TRUE(w->SetRoute(kTarget));
  w->SetRange(Range::kHour);
  RouteHistoryView* view = w->Route();
  const TimeSpan hour{view->Chart().from_ms, view->Chart().to_ms};
  QWidget* lanes = view->Lanes();
  const int y = view->PointOf(1, 0).y();
  const int left = view->PointOf(1, 0).x();
  const int right = view->PointOf(1, view->Chart().intervals - 1).x();
  const QPoint from(left + (right - left) / 4, y), to(left + (right - left) * 3 / 4, y);
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, p, lanes->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(lanes, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  const RouteChart& zoomed = view->Chart();
  const int64_t quarter = (hour.to_ms - hour.from_ms) / 4;
  EXPECT_NEAR(static_cast<double>(zoomed.from_ms), hour.from_ms + quarter, quarter / 10.0);
  EXPECT_NEAR(static_cast<double>(zoomed.to_ms), hour.to_ms - quarter, quarter / 10.0);
  EXPECT_TRUE(w->BackButton()->isEnabled());
  EXPECT_TRUE(w->RouteShown());
  // A right click goes back to the hour.
  send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
  EXPECT_NEAR(static_cast<double>(view->Chart().from_ms), hour.from_ms, 10'000)
      << "the hour up to now, now a little later";
  EXPECT_FALSE(w->BackButton()->isEnabled());
}

// The view opens through the window's interface, as the route watch's window and the tray ask
// for it: the route toward a server by any of its names, a window already shown.
TEST_F(RouteHistoryTest, OpensThroughTheWindowsInterface) {
  HistoryWindow* window =
      OpenRouteHistoryWindow(test::InProcessHistoryFactory(), path, "iron coast", nullptr);
  ASSERT_TRUE(window);
  std::unique_ptr<HistoryWindow> own(window);
  EXPECT_TRUE(window->isVisible());
  LatencyHistoryWindow* w = test::ChartOf(window);
  EXPECT_TRUE(w->RouteShown());
  EXPECT_EQ(w->Route()->Chart().lanes.size(), 4u);
  EXPECT_FALSE(window->ChartImage().isNull());

  // No route toward it: the host's own view, and the window says why.
  window->ShowRoute(path, "nowhere.example");
  EXPECT_FALSE(w->RouteShown());
}

// A record of the route watch alone, as the lab's first watch leaves it: forty minutes of three
// hops, hop 2 answering from 198.51.100.2 and, from twenty minutes ago, from 198.51.100.66; from
// 35 to 30 minutes ago hop 2 and the server lose every second probe (while hop 2 was .2).
class WatchOnlyRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = QDateTime::currentMSecsSinceEpoch();
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    const SpanSource watch{SeriesKind::kWatch, kEntry, kTarget, "player-pc", "192.0.2.10"};
    std::vector<RecordEvent> events;
    events.emplace_back(PollingMark{now - 40 * kMinuteMs, true, watch});
    const int64_t moved = now - 20 * kMinuteMs;
    int n = 0;
    for (int64_t t = now - 40 * kMinuteMs; t < now - 1000; t += 5000, ++n) {
      const bool lost = t >= now - 35 * kMinuteMs && t < now - 30 * kMinuteMs && n % 2 == 0;
      const std::string hop2 = t < moved ? "198.51.100.2" : "198.51.100.66";
      events.push_back(Watched(t, 1, "gw.example", "192.0.2.1", 1000));
      events.push_back(Watched(t, 2, hop2, hop2, lost ? std::nullopt : std::optional(60'200u)));
      events.push_back(Watched(t, 3, kTarget, "203.0.113.4",
                               lost ? std::nullopt : std::optional<uint32_t>(61'000)));
    }
    events.push_back(RouteChange{moved, kEntry, kTarget, 2, "198.51.100.2", "198.51.100.66"});
    ASSERT_EQ(store.Write(events, now - 1000), RecordStatus::kRecording);
    store.Close(now - 1000);
  }
  static RecordSample Watched(int64_t t, int hop, std::string host, std::string address,
                              std::optional<uint32_t> rtt) {
    RecordSample s = HopSample(t, hop, std::move(host), std::move(address), rtt);
    s.kind = SeriesKind::kWatch;
    return s;
  }
  static QString Cell(RouteHistoryView* view, int hop, int column) {
    const QTableWidgetItem* item = view->Table()->item(hop - 1, column);
    return item ? item->text() : QString();
  }

  test::ScratchDir scratch;
  std::string path = scratch.File("record.sqlite");
  int64_t now = 0;
};

// Opened from the menu with no host of its own: the record's one route is what it shows, by
// name, and the View list offers it.
TEST_F(WatchOnlyRouteTest, OpenedWithNoHostShowsTheRecordsRoute) {
  LatencyHistoryWindow window(QStringLiteral("Zephlink"), {}, nullptr);
  window.resize(1100, 620);
  window.show();
  window.ShowRecord(path, "", false);
  const QString route = QStringLiteral("Route to ") + QString::fromLatin1(kEntry);
  EXPECT_EQ(window.HostBox()->currentText(), route);
  EXPECT_TRUE(window.RouteShown());
  EXPECT_TRUE(window.Route()->isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Latency History - ") + route);
  auto* views = qobject_cast<QStandardItemModel*>(window.ViewBox()->model());
  ASSERT_TRUE(views);
  EXPECT_TRUE(views->item(1)->isEnabled());
  EXPECT_EQ(window.ViewBox()->currentIndex(), 1);
  EXPECT_EQ(window.Route()->Chart().lanes.size(), 3u);
}

// The cursor's table names the address a hop had in that interval, not every one of the span;
// the figure beside the lanes names the address the loss happened at.
TEST_F(WatchOnlyRouteTest, TheTableListsTheAddressesOfTheCursorsInterval) {
  LatencyHistoryWindow window(QStringLiteral("Zephlink"), {}, nullptr);
  window.resize(1100, 620);
  window.show();
  window.ShowRoute(path, kTarget);
  ASSERT_TRUE(window.RouteShown());
  window.SetRange(Range::kHour);
  RouteHistoryView* view = window.Route();
  const RouteChart& chart = view->Chart();
  ASSERT_EQ(chart.lanes[1].addresses, (std::vector<std::string>{"198.51.100.2", "198.51.100.66"}));
  const struct {
    int minutes_ago;
    const char* addresses;
  } cases[] = {{30, "198.51.100.2"}, {10, "198.51.100.66"}};
  for (const auto& c : cases) {
    view->SetCursorTime(now - c.minutes_ago * kMinuteMs);
    EXPECT_EQ(Cell(view, 2, RouteHistoryView::kAddressColumn), c.addresses) << c.minutes_ago;
    EXPECT_EQ(Cell(view, 1, RouteHistoryView::kAddressColumn), "192.0.2.1");
    EXPECT_TRUE(view->TextAt(view->PointOf(1, view->CursorInterval()))
                    .startsWith(QStringLiteral("Hop 2: ") + c.addresses + "\n"))
        << c.minutes_ago;
  }
  bool named = false;
  for (QLabel* label : window.FigureLabels())
    named = named || label->text() == "Loss begins: hop 2 (198.51.100.2)";
  EXPECT_TRUE(named);
}

// Every figure the table shows fits its column (none cut to "60.2 ..."), at the usual font and
// at twice its size; the lanes keep three fifths of the view, and the table scrolls sideways to
// what does not fit.
TEST_F(WatchOnlyRouteTest, TheTablesColumnsFitTheirFigures) {
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    LatencyHistoryWindow window(QStringLiteral("Zephlink"), {}, nullptr);
    QFont font = window.font();
    font.setPointSizeF(font.pointSizeF() * scale);
    window.setFont(font);
    window.resize(static_cast<int>(1100 * scale), static_cast<int>(620 * scale));
    window.show();
    window.ShowRoute(path, kTarget);
    window.SetRange(Range::kHour);
    QApplication::processEvents();
    RouteHistoryView* view = window.Route();
    QTableWidget* table = view->Table();
    EXPECT_GE(view->LanesArea()->width(), view->width() * 3 / 5 - 10);
    for (int minutes_ago : {33, 25, 5}) {
      view->SetCursorTime(now - minutes_ago * kMinuteMs);
      for (int row = 0; row < table->rowCount(); ++row)
        for (int column : {RouteHistoryView::kHopColumn, RouteHistoryView::kAddressColumn,
                           RouteHistoryView::kSentColumn, RouteHistoryView::kLossColumn,
                           RouteHistoryView::kMedianColumn, RouteHistoryView::kBestColumn,
                           RouteHistoryView::kWorstColumn, RouteHistoryView::kJitterColumn}) {
          const QString text = table->item(row, column)->text();
          EXPECT_LT(table->fontMetrics().horizontalAdvance(text), table->columnWidth(column))
              << text.toStdString() << " in column " << column;
        }
    }
  }
}

// A window shown small and then made larger (as a window manager or the user does) still gives
// the lanes three fifths of the view: the table never takes the room the lanes need.
TEST_F(WatchOnlyRouteTest, TheLanesKeepTheirShareWhenTheWindowGrows) {
  LatencyHistoryWindow window(QStringLiteral("Zephlink"), {}, nullptr);
  window.resize(760, 560);
  window.show();
  window.ShowRoute(path, kTarget);
  QApplication::processEvents();
  window.resize(1280, 780);
  QApplication::processEvents();
  RouteHistoryView* view = window.Route();
  EXPECT_GE(view->LanesArea()->width(), view->width() * 3 / 5 - 10);
}

// Where loss and delay begin, and the hops whose loss or delay stops at themselves, over one
// span's figures: hop, sent, lost, median.
TEST(RouteMarksTest, NamesWhereItBeginsAndWhatStopsAtOneHop) {
  using V = HopVerdict;
  const struct {
    const char* what;
    std::vector<HopSpanFigures> hops;
    int loss_begins, delay_begins;
    std::vector<V> loss, delay;
  } cases[] = {
      {"a clean route",
       {{1, 10, 0, 1000}, {2, 10, 0, 5000}, {3, 10, 0, 9000}},
       0,
       0,
       {V::kPlain, V::kPlain, V::kPlain},
       {V::kPlain, V::kPlain, V::kPlain}},
      {"loss from hop 2 on, hop 3 losing as much",
       {{1, 10, 0, 1000}, {2, 10, 4, 5000}, {3, 10, 4, 9000}},
       2,
       0,
       {V::kPlain, V::kLossBegins, V::kLossCarried},
       {V::kPlain, V::kPlain, V::kPlain}},
      {"hop 2 loses alone: rate-limited",
       {{1, 10, 0, 1000}, {2, 10, 6, 5000}, {3, 10, 0, 9000}},
       0,
       0,
       {V::kPlain, V::kRateLimited, V::kPlain},
       {V::kPlain, V::kPlain, V::kPlain}},
      {"a single lost probe counts for nothing",
       {{1, 10, 0, 1000}, {2, 10, 1, 5000}, {3, 10, 1, 9000}},
       0,
       0,
       {V::kPlain, V::kPlain, V::kPlain},
       {V::kPlain, V::kPlain, V::kPlain}},
      {"hop 2 slow to answer, the server not: slow answers",
       {{1, 10, 0, 1000}, {2, 10, 0, 60000}, {3, 10, 0, 9000}},
       0,
       0,
       {V::kPlain, V::kPlain, V::kPlain},
       {V::kPlain, V::kSlowAnswers, V::kPlain}},
      {"delay from hop 2 on",
       {{1, 10, 0, 1000}, {2, 10, 0, 40000}, {3, 10, 0, 42000}},
       0,
       2,
       {V::kPlain, V::kPlain, V::kPlain},
       {V::kPlain, V::kDelayBegins, V::kPlain}},
      {"a silent hop between says nothing",
       {{1, 10, 0, 1000}, {2, 10, 10, std::nullopt}, {3, 10, 3, 9000}, {4, 10, 3, 9500}},
       3,
       0,
       {V::kPlain, V::kRateLimited, V::kLossBegins, V::kLossCarried},
       {V::kPlain, V::kPlain, V::kPlain, V::kPlain}},
  };
  for (const auto& c : cases) {
    const RouteMarks marks = MarkRoute(c.hops);
    EXPECT_EQ(marks.loss_begins_hop, c.loss_begins) << c.what;
    EXPECT_EQ(marks.delay_begins_hop, c.delay_begins) << c.what;
    EXPECT_EQ(marks.loss, c.loss) << c.what;
    EXPECT_EQ(marks.delay, c.delay) << c.what;
  }
}

// A hop's name is the record's bytes, never markup: the hover shows "<b>" as it is, not bold.
TEST(RouteHistoryHoverTest, AHopsNameShowsAsTextNotMarkup) {
  test::ScratchDir scratch;
  const std::string path = scratch.File("record.sqlite");
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordSample> samples;
    for (int64_t t = now - 10 * kMinuteMs; t < now - 1000; t += 10'000) {
      samples.push_back(HopSample(t, 1, "<b>gw</b> & co", "192.0.2.1", 1000));
      samples.push_back(HopSample(t, 2, kTarget, "203.0.113.4", 9000));
    }
    ASSERT_EQ(store.Write(std::vector<RecordEvent>(samples.begin(), samples.end()), now - 1000),
              RecordStatus::kRecording);
    store.Close(now - 1000);
  }
  LatencyHistoryWindow window(QStringLiteral("Iron Coast"), {}, nullptr);
  window.resize(1000, 500);
  window.show();
  window.ShowRoute(path, kTarget);
  ASSERT_TRUE(window.RouteShown());
  window.SetRange(Range::kHour);
  RouteHistoryView* view = window.Route();
  QWidget* lanes = view->Lanes();
  const QPoint at = view->PointOf(0, view->Chart().intervals - 3);
  QMouseEvent move(QEvent::MouseMove, at, lanes->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(lanes, &move);
  ASSERT_TRUE(QToolTip::isVisible());
  const QString shown = QToolTip::text();
  EXPECT_TRUE(shown.contains("&lt;b&gt;gw&lt;/b&gt; &amp; co")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("<b>")) << shown.toStdString();
  EXPECT_TRUE(view->TextAt(at).contains("<b>gw</b> & co")) << "the text itself is the name";
  QToolTip::hideText();
}

// Thirty hops in a window of 1280 x 800: every lane shows at once, one line of text tall at
// least, none scrolled out of sight; the table scrolls instead.
TEST(RouteHistoryFitTest, ThirtyHopsFitAScreenOf1280By800) {
  test::ScratchDir scratch;
  const std::string path = scratch.File("record.sqlite");
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    for (int64_t t = now - 10 * kMinuteMs; t < now - 1000; t += 10'000)
      for (int hop = 1; hop <= 30; ++hop)
        events.push_back(HopSample(t, hop, "core-router-" + std::to_string(hop) + ".example",
                                   "198.51.100." + std::to_string(100 + hop),
                                   static_cast<uint32_t>(hop * 1000)));
    ASSERT_EQ(store.Write(events, now - 1000), RecordStatus::kRecording);
    store.Close(now - 1000);
  }
  LatencyHistoryWindow window(QStringLiteral("Iron Coast"), {}, nullptr);
  window.resize(1280, 800);
  window.show();
  window.ShowRoute(path, kTarget);
  ASSERT_TRUE(window.RouteShown());
  // The window fits the screen: it asks no more than 1280 x 800 (less a title bar) of it.
  EXPECT_LE(window.minimumSizeHint().width(), 1280);
  EXPECT_LE(window.minimumSizeHint().height(), 760);
  QApplication::processEvents();
  RouteHistoryView* view = window.Route();
  ASSERT_EQ(view->Chart().lanes.size(), 30u);
  EXPECT_FALSE(view->LanesArea()->verticalScrollBar()->isVisible());
  EXPECT_LE(view->Lanes()->height(), view->LanesArea()->viewport()->height());
  const int line = view->Lanes()->fontMetrics().height();
  const QPoint first = view->PointOf(0, 0), last = view->PointOf(29, 0);
  EXPECT_GE((last.y() - first.y()) / 29, line) << "a lane a line of text tall at least";
  EXPECT_LT(last.y(), view->Lanes()->height());
  EXPECT_EQ(view->Table()->rowCount(), 30);
  // The lanes keep three fifths of the view at least; the table beside them scrolls.
  EXPECT_GE(view->LanesArea()->width(), view->width() * 3 / 5 - 10);
  EXPECT_GT(view->Lanes()->width(), 500);
  if (getenv("ZL_SHOT")) window.grab().save("/tmp/routefix/after-30hops.png");
}

}  // namespace
}  // namespace zl
