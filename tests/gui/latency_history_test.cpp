// The "Latency History" windows on the offscreen platform: opened from the main list and the
// Options menu, following the polling, surviving the list's changes, closing with the main
// window, and their image; the route's chart from the results dialog.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QValueAxis>
#include <atomic>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/in_process_history_factory.h"
#include "gui/window_fixture.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/rating_bands.h"
#include "linktest/ui/results_dialog.h"
#include "probe/rating_scale.h"
#include "support/fakes.h"
#include "widgets/place_beside.h"

namespace zl {
namespace {

using test::Ip;
using test::Until;

std::vector<std::string> LabelTexts(const LatencyHistoryWindow& w) {
  std::vector<std::string> texts;
  for (QLabel* label : w.FigureLabels()) {
    if (!label->isVisibleTo(&w)) continue;
    // Assistive technology reads what the label shows.
    EXPECT_EQ(label->accessibleName(), label->text());
    texts.push_back(label->text().toStdString());
  }
  return texts;
}

bool HasText(const LatencyHistoryWindow& w, const std::string& text) {
  for (const std::string& t : LabelTexts(w))
    if (t == text) return true;
  return false;
}

class LatencyHistoryTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
    // Every third echo is lost; the others take 40, 41, 42 ... ms.
    echo.SetScript([this](const EchoOptions& o) -> EchoReply {
      const int n = ++echoes;
      if (n % 3 == 0) return {IpAddress{}, 11010, 0};
      return {o.destination, 0, static_cast<uint32_t>(40 + n % 50)};
    });
    Open();
    window->Command(CommandId::kAdvanced);
  }
  // A ping of the game server: one row, which polling then probes over and over.
  void PingGame() {
    window->HostDropDown()->setEditText("game.example");
    window->Command(CommandId::kPing);
    ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);
  }
  void DoubleClick(int row) {
    QTreeWidget* tree = window->ResultTree();
    const QPoint at = tree->visualItemRect(tree->topLevelItem(row)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, tree->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    QApplication::sendEvent(tree->viewport(), &release);
    QApplication::sendEvent(tree->viewport(), &twice);
    QApplication::sendEvent(tree->viewport(), &release);
  }
  QMenu* OptionsMenu() {
    for (QAction* top : window->menuBar()->actions())
      if (top->text() == "&Options") return top->menu();
    return nullptr;
  }
  void StopPolling() {
    if (window->Poll().On()) window->Command(CommandId::kPoll);
  }
  uint32_t PolledProbes(int row) {
    const QString cell = window->ResultTree()->topLevelItem(row)->text(kColPackets);
    return cell.section('/', 1).trimmed().toUInt();
  }

  std::atomic<int> echoes{0};
};

TEST_F(LatencyHistoryTest, OpenedByDoubleClickAndByTheMenuOncePerHost) {
  PingGame();
  DoubleClick(0);
  ASSERT_EQ(window->HistoryWindows().size(), 1u);
  LatencyHistoryWindow* chart = test::ChartOf(window->HistoryWindows()[0]);
  EXPECT_TRUE(chart->isVisible());
  EXPECT_TRUE(chart->windowTitle().startsWith("Latency History - "));
  EXPECT_TRUE(chart->windowTitle().contains("203.0.113.9")) << chart->windowTitle().toStdString();

  // The item after "&Update Server List" (the route watch's "&Watch" comes last), with a
  // mnemonic of its own.
  QMenu* options = OptionsMenu();
  ASSERT_NE(options, nullptr);
  const QList<QAction*> items = options->actions();
  ASSERT_GE(items.size(), 3);
  EXPECT_EQ(items[items.size() - 3]->text(), "&Update Server List");
  EXPECT_EQ(items.back()->text(), "&Watch");
  QAction* item = items[items.size() - 2];
  EXPECT_EQ(item->text(), "Latency &History...");
  for (QAction* other : items) {
    if (other != item) {
      EXPECT_FALSE(other->text().contains("&H", Qt::CaseInsensitive));
    }
  }
  // For the same host it raises the window it has.
  window->ResultTree()->setCurrentItem(window->ResultTree()->topLevelItem(0));
  item->trigger();
  ASSERT_EQ(window->HistoryWindows().size(), 1u);
  EXPECT_EQ(window->HistoryWindows()[0], chart);

  // The simple mode has the item too: it charts the server's row, the first.
  window->Command(CommandId::kAdvanced);
  const QList<QAction*> simple_items = OptionsMenu()->actions();
  EXPECT_EQ(simple_items[simple_items.size() - 2]->text(), "Latency &History...");
}

TEST_F(LatencyHistoryTest, FollowsThePollingAndKeepsItsPictureWhenTheListIsCleared) {
  PingGame();
  LatencyHistoryWindow* chart = test::ChartOf(window->OpenLatencyHistory(0));
  ASSERT_NE(chart, nullptr);
  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return chart->ReplyPoints() + chart->LossPoints() >= 9; }));
  StopPolling();
  ASSERT_TRUE(Until([&] {
    return static_cast<uint32_t>(chart->ReplyPoints() + chart->LossPoints()) == PolledProbes(0);
  }));
  // The marks are the probes the row counted, and the figures are the row's cells'.
  auto history = window->History().Row(0);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(static_cast<size_t>(chart->LossPoints()), history->LostCount());
  EXPECT_GT(chart->LossPoints(), 0);
  // What the chart holds: a triangle per lost probe, along the top edge where it cannot be read
  // as a round trip; the line through every probe, holding its level through the losses.
  int markers = 0, line_points = 0;
  double chart_top = 0, lowest_marker = 1e9, highest_trip = 0;
  for (QAbstractAxis* axis : chart->Chart()->axes(Qt::Vertical))
    if (auto* values = qobject_cast<QValueAxis*>(axis)) chart_top = values->max();
  for (QAbstractSeries* series : chart->Chart()->series()) {
    if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
      EXPECT_EQ(scatter->markerShape(), QScatterSeries::MarkerShapeTriangle);
      for (const QPointF& at : scatter->points()) lowest_marker = std::min(lowest_marker, at.y());
      markers += scatter->count();
    } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
      if (line->name() != "Round trip") continue;
      line_points += line->count();
      for (const QPointF& at : line->points()) highest_trip = std::max(highest_trip, at.y());
    }
  }
  EXPECT_GT(lowest_marker, highest_trip);
  EXPECT_GE(lowest_marker, 0.95 * chart_top);
  EXPECT_LE(lowest_marker, chart_top);
  EXPECT_EQ(markers, chart->LossPoints());
  EXPECT_EQ(static_cast<uint32_t>(line_points), PolledProbes(0));
  QTreeWidgetItem* row = window->ResultTree()->topLevelItem(0);
  EXPECT_TRUE(
      HasText(*chart, "Average: " + row->text(kColPingAvg).chopped(2).toStdString() + " ms"));
  EXPECT_TRUE(HasText(*chart, "Loss: " + row->text(kColLoss).toStdString()));
  const std::string best =
      row->text(kColBestWorst).section('/', 0, 0).trimmed().chopped(2).toStdString();
  EXPECT_TRUE(HasText(*chart, "Best: " + best + " ms"));

  // A new ping clears the list: the chart keeps what it showed, and says the row is gone.
  const int replies = chart->ReplyPoints();
  const int losses = chart->LossPoints();
  PingGame();
  ASSERT_TRUE(Until([&] { return HasText(*chart, "No longer in the list."); }));
  EXPECT_EQ(chart->ReplyPoints(), replies);
  EXPECT_EQ(chart->LossPoints(), losses);
  // The same host opened again follows its new row.
  EXPECT_EQ(window->OpenLatencyHistory(0), chart);
  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return PolledProbes(0) >= 2; }));
  StopPolling();
  ASSERT_TRUE(Until([&] {
    return static_cast<uint32_t>(chart->ReplyPoints() + chart->LossPoints()) == PolledProbes(0);
  }));
}

TEST_F(LatencyHistoryTest, RedrawsOnceATickHoweverManySamplesCame) {
  PingGame();
  LatencyHistoryWindow* chart = test::ChartOf(window->OpenLatencyHistory(0));
  ASSERT_TRUE(Until([&] { return chart->RedrawCount() >= 1; }));
  const int before = chart->RedrawCount();
  // Nothing new: a tick (what the window's timer runs) draws nothing.
  chart->Refresh();
  chart->Refresh();
  EXPECT_EQ(chart->RedrawCount(), before);
  // What a redraw replaces it frees: the bands' edges too, or a window left open leaks a few
  // times a second.
  std::vector<QPointer<QObject>> drawn;
  for (QAbstractSeries* series : chart->Chart()->series()) {
    drawn.emplace_back(series);
    if (auto* area = qobject_cast<QAreaSeries*>(series)) {
      drawn.emplace_back(area->upperSeries());
      drawn.emplace_back(area->lowerSeries());
    }
  }
  ASSERT_GE(drawn.size(), 3u);  // at least the first band and its two edges
  // A burst of samples between two ticks is one redraw.
  RowStatistics figures;
  for (int i = 0; i < 200; ++i) {
    figures.CountProbe();
    figures.AddReply(30);
    PollSample s{{1000 + i, 1'700'000'000'000 + 1000 + i, 30, false}, figures};
    window->History().Add(0, "203.0.113.9 ", s);
  }
  EXPECT_EQ(chart->RedrawCount(), before);  // the samples alone draw nothing
  ASSERT_TRUE(Until([&] { return chart->RedrawCount() > before; }));  // the timer's next tick
  EXPECT_EQ(chart->RedrawCount(), before + 1);
  EXPECT_EQ(chart->ReplyPoints(), 200);
  chart->Refresh();  // and the tick after it has nothing new
  EXPECT_EQ(chart->RedrawCount(), before + 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<QObject>& gone : drawn) EXPECT_TRUE(gone.isNull());
}

TEST_F(LatencyHistoryTest, FollowsItsRowWhenRowsAboveAreDeleted) {
  PingGame();
  // Two more rows below the game server, each with a history of its own.
  ResultList& list = window->List();
  for (const char* address : {"192.0.2.1", "192.0.2.2"})
    list.AppendRow(test::HostRow("host", address, 0));
  auto add = [&](int row, const char* address, int n) {
    for (int i = 0; i < n; ++i)
      window->History().Add(row, address,
                            {{i * 1000, 1'700'000'000'000 + i * 1000, 20, false}, {}});
  };
  add(1, "192.0.2.1 ", 3);
  add(2, "192.0.2.2 ", 5);
  LatencyHistoryWindow* third = test::ChartOf(window->OpenLatencyHistory(2));
  LatencyHistoryWindow* second = test::ChartOf(window->OpenLatencyHistory(1));
  ASSERT_EQ(window->HistoryWindows().size(), 2u);
  ASSERT_TRUE(Until([&] { return third->ReplyPoints() == 5 && second->ReplyPoints() == 3; }));
  list.DeleteRow(0);
  // Row 2 is row 1 now; its samples keep reaching its window.
  add(1, "192.0.2.2 ", 7);
  ASSERT_TRUE(Until([&] { return third->ReplyPoints() == 5 + 7; }));
  EXPECT_EQ(second->ReplyPoints(), 3);
}

TEST_F(LatencyHistoryTest, TheWindowsCloseWithTheMainWindow) {
  PingGame();
  ResultList& list = window->List();
  list.AppendRow(test::HostRow("other", "192.0.2.7", 0));
  QPointer<LatencyHistoryWindow> a = test::ChartOf(window->OpenLatencyHistory(0));
  QPointer<LatencyHistoryWindow> b = test::ChartOf(window->OpenLatencyHistory(1));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.data(), b.data());
  // Both open where the main window is, on its screen, the second a step below the first.
  const QRect screen = window->screen()->availableGeometry();
  for (LatencyHistoryWindow* chart : {a.data(), b.data()}) {
    EXPECT_EQ(chart->screen(), window->screen());
    EXPECT_TRUE(screen.contains(chart->frameGeometry()));
    EXPECT_TRUE(chart->frameGeometry().intersects(window->frameGeometry()) ||
                chart->x() >= window->frameGeometry().right() ||
                chart->frameGeometry().right() <= window->x());
  }
  EXPECT_EQ(b->y() - a->y(), kCascadeStep);
  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return a->ReplyPoints() > 0; }));
  window->close();
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(Until([&] { return !a && !b; }));
}

TEST_F(LatencyHistoryTest, ItsImageIsTheChartAtTheScreensPixels) {
  PingGame();
  LatencyHistoryWindow* chart = test::ChartOf(window->OpenLatencyHistory(0));
  chart->resize(800, 450);
  ASSERT_TRUE(Until([&] { return chart->ChartView()->width() > 400; }));
  const QSize expected = chart->ChartView()->size() * chart->devicePixelRatioF();
  const QImage image = chart->ChartImage();
  EXPECT_EQ(image.size(), expected);
  chart->CopyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->image().size(), expected);
  const QString path = QString::fromStdString((dir / "chart.png").string());
  ASSERT_TRUE(chart->SavePng(path));
  QImage saved(path, "PNG");
  EXPECT_EQ(saved.size(), expected);
  EXPECT_FALSE(chart->SavePng(QString::fromStdString((dir / "missing" / "chart.png").string())));
  EXPECT_EQ(chart->CopyButton()->accessibleName(), "Copy Image");
  EXPECT_EQ(chart->SaveButton()->accessibleName(), "Save PNG");
}

// A row polled `probes` times, every `lost_every`th probe lost, with the figures the list keeps
// for it (restarting at 32768 as the list does).
std::shared_ptr<const RowHistory> PolledRow(RttHistory& history, int probes, int lost_every = 3) {
  RowStatistics figures;
  for (int i = 0; i < probes; ++i) {
    const bool lost = i % lost_every == lost_every - 1;
    figures.CountProbe();
    if (!lost) figures.AddReply(20);
    history.Add(
        0, "203.0.113.9 ",
        {{int64_t{i} * 100, 1'700'000'000'000 + int64_t{i} * 100, lost ? 0u : 20u, lost}, figures});
  }
  return history.Row(0);
}

// The figures under a heading: from the line after it to the next heading (or the end of the
// figures, before the notes that every chart has).
std::vector<std::string> Group(const LatencyHistoryWindow& w, const std::string& heading) {
  std::vector<std::string> group;
  bool in = false;
  for (QLabel* label : w.FigureLabels()) {
    if (!label->isVisibleTo(&w)) continue;
    const std::string text = label->text().toStdString();
    if (label->font().bold()) {
      in = text == heading;
      continue;
    }
    if (in) group.push_back(text);
  }
  return group;
}

// The row's figures count the whole polling; the chart holds only its last part. Each says so,
// and where the list's counts restarted (fewer probes counted than charted) a note says why.
// A loss under 1 % has a decimal (the list's whole percent reads 0 %), and never reads 0.0 %.
TEST(LatencyHistoryFigures, SayWhetherTheyCountTheWholePollingOrTheChart) {
  const struct {
    int probes;
    int lost_every;
    std::vector<std::string> whole, chart;
  } cases[] = {
      {99,
       3,
       {"Average: 20 ms", "Best: 20 ms", "Worst: 20 ms", "Loss: 33%", "Replies: 66 of 99"},
       {"Probes: 99", "Lost: 33", "Triangles along the top mark lost probes."}},
      // 32767 probes, the restart, then 3040 more: the chart holds its last 4096.
      {32767 + 3040,
       3,
       {"Average: 20 ms", "Best: 20 ms", "Worst: 20 ms", "Loss: 33%", "Replies: 2027 of 3040",
        "The list's counts started again after 32767 probes."},
       {"Probes: 4096", "Lost: 1365", "Triangles along the top mark lost probes."}},
      // 17 of 3000 lost: 0.57 %.
      {3000,
       176,
       {"Average: 20 ms", "Best: 20 ms", "Worst: 20 ms", "Loss: 0.6%", "Replies: 2983 of 3000"},
       {"Probes: 3000", "Lost: 17", "Triangles along the top mark lost probes."}},
      // 1 of 2500: 0.04 %.
      {2500,
       2500,
       {"Average: 20 ms", "Best: 20 ms", "Worst: 20 ms", "Loss: <0.1%", "Replies: 2499 of 2500"},
       {"Probes: 2500", "Lost: 1", "Triangles along the top mark lost probes."}},
      // 1 of 100, just the list's 1 %.
      {100,
       100,
       {"Average: 20 ms", "Best: 20 ms", "Worst: 20 ms", "Loss: 1%", "Replies: 99 of 100"},
       {"Probes: 100", "Lost: 1", "Triangles along the top mark lost probes."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probes);
    RttHistory history;
    const auto row = PolledRow(history, c.probes, c.lost_every);
    ASSERT_EQ(row->samples().size(), std::min<size_t>(c.probes, RttHistory::kMaxSamplesPerRow));
    LatencyHistoryWindow w(
        "game.example",
        [row] {
          return std::vector<HistoryWindow::Line>{{row, "game.example"}};
        },
        nullptr);
    EXPECT_EQ(Group(w, "Whole polling:"), c.whole);
    std::vector<std::string> chart = Group(w, "In the chart:");
    ASSERT_FALSE(chart.empty());
    chart.pop_back();  // the time of the last probe
    EXPECT_EQ(chart, c.chart);
    // The headings say what they count in a sentence too, where the pointer rests.
    for (QLabel* label : w.FigureLabels()) {
      if (label->font().bold()) {
        EXPECT_FALSE(label->toolTip().isEmpty()) << label->text().toStdString();
      }
    }
  }
}

// The live chart names the probe under the mouse: its time and round trip, or that it was lost,
// and with several hops the hop whose line it is; the figures stay while the mouse rests and
// follow the redraws that new probes bring.
TEST(LatencyHistoryHover, NamesTheProbeUnderTheMouse) {
  RttHistory history;
  constexpr int64_t kStart = 1'700'000'000'000;
  auto add = [&](int row, const char* address, int i, uint32_t rtt) {
    const bool lost = rtt == 0;
    history.Add(row, address, {{kStart + i * 1000, kStart + i * 1000, rtt, lost}, {}});
  };
  for (int i = 0; i < 20; ++i) {
    add(0, "198.51.100.1 ", i, i == 5 ? 0 : 20);
    add(1, "203.0.113.9 ", i, 80);
  }
  history.Name(0, "hop 1: gw.example (198.51.100.1)");
  history.Name(1, "hop 2: game.example (203.0.113.9)");
  bool route = false;
  LatencyHistoryWindow w(
      "game.example",
      [&] {
        std::vector<HistoryWindow::Line> lines{
            {history.Row(0), "hop 1: gw.example (198.51.100.1)"}};
        if (route) lines.push_back({history.Row(1), "hop 2: game.example (203.0.113.9)"});
        return lines;
      },
      nullptr);
  w.resize(900, 500);
  w.show();
  QWidget* viewport = w.ChartView()->viewport();
  auto pixel_of = [&](int64_t time, double ms) {
    QAbstractSeries* any = w.Chart()->series().back();
    return w.ChartView()->mapFromScene(w.Chart()->mapToPosition(QPointF(time, ms), any));
  };
  double top = 0;
  auto hover = [&](QPoint at) {
    // By way of a pixel beside it: a move to where the cursor already is moves nothing.
    QTest::mouseMove(viewport, at + QPoint(1, 0));
    QTest::mouseMove(viewport, at);
    QHelpEvent rest(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &rest);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  auto time_of = [&](int i) {
    return QDateTime::fromMSecsSinceEpoch(kStart + i * 1000)
        .toString("ddd d MMM HH:mm:ss")
        .toStdString();
  };
  for (QAbstractAxis* axis : w.Chart()->axes(Qt::Vertical))
    if (auto* values = qobject_cast<QValueAxis*>(axis)) top = values->max();
  ASSERT_GT(top, 80);
  EXPECT_EQ(hover(pixel_of(kStart + 3 * 1000, 20)), time_of(3) + "\nRound trip: 20 ms");
  // The lost probe's triangle, along the top.
  EXPECT_EQ(hover(pixel_of(kStart + 5 * 1000, top * 0.97)), time_of(5) + "\nLost");
  // A new probe, the mouse resting: the redraw keeps the figures up.
  add(0, "198.51.100.1 ", 20, 20);
  w.Refresh();
  EXPECT_TRUE(QToolTip::isVisible());

  // Two hops: the one whose line is nearest the mouse.
  route = true;
  w.Refresh();
  QApplication::processEvents();  // the chart lays its plot out anew for the second line
  ASSERT_EQ(w.Lines().size(), 2u);
  EXPECT_EQ(hover(pixel_of(kStart + 8 * 1000, 75)),
            "hop 2: game.example (203.0.113.9)\n" + time_of(8) + "\nRound trip: 80 ms");
  EXPECT_EQ(hover(pixel_of(kStart + 8 * 1000, 25)),
            "hop 1: gw.example (198.51.100.1)\n" + time_of(8) + "\nRound trip: 20 ms");
}

// The key below the chart names each line whole, however long a hop's name: its entries wrap
// (the chart's own legend cut them to "hop 2: core.transit.zlab.exa..."), and the window, even
// at its smallest, leaves the key the height its lines take. The chart's image holds the key.
TEST(LatencyHistoryKey, NamesEveryHopWholeAtTheSmallestWindow) {
  RttHistory history;
  const char* addresses[] = {"198.51.100.1 ", "203.0.113.1 ", "203.0.113.2 "};
  const QString names[] = {"hop 1: gw.home.example (198.51.100.1)",
                           "hop 2: core.transit.zlab.example (203.0.113.1)",
                           "hop 3: edge-router-westfield.transit.zlab.example (203.0.113.2)"};
  for (int i = 0; i < 10; ++i)
    for (int hop = 0; hop < 3; ++hop)
      history.Add(hop, addresses[hop],
                  {{i * 1000, 1'700'000'000'000 + i * 1000, 20u + 30u * hop, false}, {}});
  LatencyHistoryWindow w(
      "Route to game.example",
      [&] {
        std::vector<HistoryWindow::Line> lines;
        for (int hop = 0; hop < 3; ++hop) lines.push_back({history.Row(hop), names[hop]});
        return lines;
      },
      nullptr);
  w.show();
  w.resize(1, 1);  // as small as the window lets itself be
  QApplication::processEvents();
  ASSERT_EQ(w.Lines().size(), 3u);
  EXPECT_EQ(w.KeyTexts(), QStringList({names[0], names[1], names[2], "Lost probe"}));
  QLabel* key = w.Key();
  ASSERT_TRUE(key->isVisible());
  EXPECT_GE(key->height(), key->heightForWidth(key->width()));
  // Below the chart, not over it.
  EXPECT_GE(key->mapTo(&w, QPoint(0, 0)).y(),
            w.ChartView()->mapTo(&w, QPoint(0, w.ChartView()->height())).y());
  EXPECT_TRUE(w.rect().contains(QRect(key->mapTo(&w, QPoint(0, 0)), key->size())));
  for (const QString& name : names) EXPECT_TRUE(key->text().contains(name.toHtmlEscaped()));
  EXPECT_TRUE(key->accessibleName().startsWith("Key: " + names[0]));
  const QImage image = w.ChartImage();
  EXPECT_EQ(image.size(), w.ChartArea()->size() * w.devicePixelRatioF());
  EXPECT_TRUE(w.ChartArea()->isAncestorOf(key));
}

// Escape and Ctrl+W close a chart window, wherever its focus is.
TEST(LatencyHistoryKeys, EscapeAndCtrlWCloseTheWindow) {
  const struct {
    const char* name;
    QKeyCombination key;
  } cases[] = {{"Escape", QKeyCombination(Qt::Key_Escape)},
               {"Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<LatencyHistoryWindow> w = new LatencyHistoryWindow("game.example", {}, nullptr);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->CopyButton()->setFocus();
    QTest::keyClick(w->CopyButton(), c.key.key(), c.key.keyboardModifiers());
    EXPECT_FALSE(w && w->isVisible());
    ASSERT_TRUE(Until([&] { return !w; }));
  }
}

// With one of its drop-downs open, Escape closes the list, not the window (under a real window
// manager the window went with it).
TEST(LatencyHistoryKeys, EscapeInAnOpenDropDownClosesOnlyTheList) {
  QPointer<LatencyHistoryWindow> w = new LatencyHistoryWindow("game.example", {}, nullptr);
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->RangeBox()->setFocus();
  w->RangeBox()->showPopup();
  ASSERT_TRUE(Until([] { return QApplication::activePopupWidget() != nullptr; }));
  QWidget* popup = QApplication::activePopupWidget();
  QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
  EXPECT_TRUE(Until([] { return QApplication::activePopupWidget() == nullptr; }));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  // The list opens again, and Escape outside it still closes the window.
  w->RangeBox()->showPopup();
  ASSERT_TRUE(Until([] { return QApplication::activePopupWidget() != nullptr; }));
  w->RangeBox()->hidePopup();
  QTest::keyClick(w->RangeBox(), Qt::Key_Escape);
  EXPECT_TRUE(Until([&] { return !w; }));
}

class RecordingStatus : public StatusLine {
 public:
  void SetStatusText(const std::string& text, bool) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Relative luminance (sRGB), as contrast is judged without colour.
double Luminance(const QColor& c) {
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST(RatingBands, FollowTheScaleAndDarkenStepByStep) {
  const auto& bands = RatingBands();
  ASSERT_EQ(bands.size(), 7u);
  EXPECT_EQ(bands.front().from_ms, 0u);
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(bands[i].rating, static_cast<int>(i));
    if (i > 0) {
      EXPECT_EQ(RateResponse(bands[i].from_ms), bands[i].rating);
      EXPECT_EQ(RateResponse(bands[i].from_ms - 1), bands[i - 1].rating);
    }
    if (i + 1 < bands.size()) {
      EXPECT_EQ(bands[i].to_ms, bands[i + 1].from_ms);
      // Told apart without colour: each band clearly darker than the one before.
      EXPECT_GT(Luminance(bands[i].colour), Luminance(bands[i + 1].colour) + 0.04) << i;
    }
  }
}

TEST(RouteChart, TheResultsDialogChartsEveryHopOnOneTimeAxis) {
  RttHistory history;
  const char* hops[] = {"198.51.100.1 ", "198.51.100.2 ", "203.0.113.9 "};
  for (int i = 0; i < 30; ++i)
    for (int hop = 0; hop < 3; ++hop)
      history.Add(hop, hops[hop],
                  {{i * 900 + hop * 300, 1'700'000'000'000 + i * 900 + hop * 300,
                    static_cast<uint32_t>(20 + 200 * hop), hop == 1 && i % 5 == 0},
                   {}});
  history.Name(1, "hop 3: gw.example (198.51.100.2)");
  history.RowsRemoved(0, 2);  // the Link Test keeps only the weak hops in the list
  std::vector<LatencyHistoryWindow::Line> route;
  for (const auto& h : history.SinceClear())
    route.push_back({h, QString::fromStdString(h->name().empty() ? h->address() : h->name())});

  test::FakeResultList list;
  list.AppendRow(test::HostRow("game.example", "203.0.113.9", 4));
  RecordingStatus status;
  test::FakeResolver resolver;
  ResultsDialog dialog(nullptr, status, resolver, nullptr,
                       LinkReportParts{LinkReportHeaderFields{3, "support@example.net"}, "body"},
                       list, "game.example", {6, 13}, route, test::InProcessHistoryFactory());
  dialog.show();
  QTreeWidget* hosts = dialog.host_list();
  emit hosts->itemDoubleClicked(hosts->topLevelItem(0), 0);
  LatencyHistoryWindow* chart = test::ChartOf(dialog.route_chart());
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
  ASSERT_TRUE(Until([&] { return chart->ReplyPoints() == 84; }));
  EXPECT_EQ(chart->LossPoints(), 6);
  ASSERT_EQ(chart->Lines().size(), 3u);
  EXPECT_EQ(chart->Lines()[1].name, "hop 3: gw.example (198.51.100.2)");
  EXPECT_EQ(chart->Chart()->axes(Qt::Horizontal).size(), 1);
  // Every hop's figures are there to read.
  int hop_lines = 0;
  for (const std::string& t : LabelTexts(*chart))
    hop_lines += t.find(": average ") != std::string::npos;
  EXPECT_EQ(hop_lines, 3);
  // Asked again, the same window.
  EXPECT_EQ(dialog.ShowRouteChart(), chart);
}

}  // namespace
}  // namespace zl
