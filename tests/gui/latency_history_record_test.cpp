// The "Latency History" window over a fixed record: its ranges, gaps, smoke and marks, a zoom and
// the way back, the CSV of the span shown, the list of recorded hosts; and the main window's
// Options, Latency History with no row, which opens the drop-down's host from the record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/rating_bands.h"
#include "probe/rating_scale.h"
#include "record/record_store.h"
#include "record/record_test_support.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

using Range = LatencyHistoryWindow::Range;

constexpr char kGame[] = "game.example";
constexpr char kOther[] = "other.example";

// Fifty minutes of the game server's record up to the test's "now", polled every 5 s: 20 ms and
// nothing lost from 50 to 30 minutes ago; polling off for ten minutes; 80 ms with one probe in
// ten lost since; a Link Test ten minutes ago; and a little of another host.
class RecordChartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = QDateTime::currentMSecsSinceEpoch();
    RecordStore store(scratch.File("record.sqlite"));
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    events.push_back(PollingMark{now - 50 * kMinuteMs, true});
    for (int64_t t = now - 50 * kMinuteMs; t < now - 30 * kMinuteMs; t += 5000) {
      events.push_back(test::Sample(t, kGame, 20'000, 0, "203.0.113.9"));
      ++first_part;
    }
    events.push_back(PollingMark{now - 30 * kMinuteMs, false});
    events.push_back(PollingMark{now - 20 * kMinuteMs, true});
    int n = 0;
    for (int64_t t = now - 20 * kMinuteMs; t < now - 1000; t += 5000, ++n) {
      events.push_back(test::Sample(t, kGame, n % 10 == 0 ? std::nullopt
                                                          : std::optional<uint32_t>(80'000),
                                    0, "203.0.113.9"));
      events.push_back(test::Sample(t, kOther, 5'000, 0, "198.51.100.7"));
      ++second_part;
    }
    events.push_back(LinkTestEntry{now - 10 * kMinuteMs, kGame, "203.0.113.9", 3, {}});
    ASSERT_EQ(store.Write(events, now - 1000), RecordStatus::kRecording);
    store.Close(now - 1000);
  }

  LatencyHistoryWindow* Show(const std::string& host, bool live) {
    auto* window = new LatencyHistoryWindow(QString::fromStdString(host), {}, nullptr);
    owned.reset(window);
    window->resize(900, 500);
    window->show();
    window->ShowRecord(scratch.File("record.sqlite"), host, live);
    return window;
  }
  template <typename T>
  static std::vector<T*> SeriesNamed(LatencyHistoryWindow* w, const QString& name) {
    std::vector<T*> found;
    for (QAbstractSeries* s : w->Chart()->series())
      if (s->name() == name)
        if (auto* typed = qobject_cast<T*>(s)) found.push_back(typed);
    return found;
  }
  static bool ShowsFigure(LatencyHistoryWindow* w, const QString& text) {
    for (QLabel* label : w->FigureLabels())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }

  test::ScratchDir scratch;
  int64_t now = 0;
  int first_part = 0, second_part = 0;
  std::unique_ptr<LatencyHistoryWindow> owned;
};

TEST_F(RecordChartWindowTest, AnHourDrawsSmokeAndMarksWithTheStopAsAGap) {
  LatencyHistoryWindow* w = Show(kGame, false);
  // Not a polled row: no live line to offer, so the window opens on a range of the record.
  EXPECT_EQ(w->CurrentRange(), Range::kDay);
  auto* ranges = qobject_cast<QStandardItemModel*>(w->RangeBox()->model());
  ASSERT_TRUE(ranges);
  EXPECT_FALSE(ranges->item(0)->isEnabled());
  EXPECT_EQ(w->RangeBox()->currentText(), "24 hours");

  w->SetRange(Range::kHour);
  // One time axis, one of round trips and the bands' names: none left of the ranges before.
  EXPECT_EQ(w->Chart()->axes().size(), 3);
  const RecordChart& chart = w->RecordShown();
  ASSERT_FALSE(chart.empty());
  EXPECT_LE(chart.interval_ms, kMinuteMs);
  // Two runs, one on each side of the ten minutes polling was off: two median lines, two of each
  // smoke, nothing drawn in the stop.
  ASSERT_EQ(chart.runs.size(), 2u);
  const auto medians = SeriesNamed<QLineSeries>(w, "Median");
  ASSERT_EQ(medians.size(), 2u);
  EXPECT_EQ(SeriesNamed<QAreaSeries>(w, "10-90%").size(), 2u);
  EXPECT_EQ(SeriesNamed<QAreaSeries>(w, "25-75%").size(), 2u);
  // A line reaches the edges of its first and last intervals, no further.
  const double stop_from = static_cast<double>(now - 30 * kMinuteMs + chart.interval_ms);
  const double stop_to = static_cast<double>(now - 20 * kMinuteMs - chart.interval_ms);
  for (QLineSeries* median : medians) {
    for (const QPointF& p : median->points()) {
      EXPECT_FALSE(p.x() > stop_from && p.x() < stop_to) << p.x();
      EXPECT_TRUE(p.y() == 20.0 || p.y() == 80.0) << p.y();
    }
  }
  // The first part lost nothing; in the second, a tenth of the probes: every interval of it is
  // over the 10 % mark or free of loss.
  EXPECT_EQ(SeriesNamed<QScatterSeries>(w, "No loss").size(), 1u);
  EXPECT_EQ(SeriesNamed<QScatterSeries>(w, "0\u20132%").size(), 0u);
  const auto stars = SeriesNamed<QScatterSeries>(w, "Link Test");
  ASSERT_EQ(stars.size(), 1u);
  ASSERT_EQ(stars[0]->count(), 1);
  EXPECT_EQ(stars[0]->at(0).x(), now - 10 * kMinuteMs);
  // The ten minutes off are hatched; the ten minutes before the record began are not polling
  // off, only nothing recorded yet.
  EXPECT_EQ(SeriesNamed<QAreaSeries>(w, "Polling off").size(), 1u);
  EXPECT_TRUE(ShowsFigure(w, QString("Probes: %1").arg(first_part + second_part)));
  EXPECT_TRUE(ShowsFigure(w, "Link Tests: 1"));
  // The mouse over the chart names the figures of the interval under it, and of a Link Test
  // near its star.
  QChartView* view = w->ChartView();
  const QRectF plot = w->Chart()->plotArea();
  auto x_of = [&](int64_t t) {
    return plot.left() + plot.width() * (t - chart.from_ms) / double(chart.to_ms - chart.from_ms);
  };
  auto hover = [&](QPointF at) {
    const QPoint pixel = at.toPoint();
    QMouseEvent move(QEvent::MouseMove, pixel, view->viewport()->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QString early = hover({x_of(now - 40 * kMinuteMs), plot.center().y()});
  EXPECT_NE(early.indexOf("Median: 20.0 ms"), -1) << early.toStdString();
  EXPECT_NE(early.indexOf("lost: 0 (0%)"), -1) << early.toStdString();
  const QString star =
      hover({x_of(now - 10 * kMinuteMs), plot.top() + plot.height() * (1 - 0.88)});
  EXPECT_NE(star.indexOf("Link Test"), -1) << star.toStdString();
  EXPECT_NE(star.indexOf("below average"), -1) << star.toStdString();
  // In the stop, nothing.
  EXPECT_EQ(w->TextAt({x_of(now - 25 * kMinuteMs), plot.center().y()}), "");
}

// The figures under the mouse, shown as it moves over the plot (through the platform, as a real
// mouse's moves come), stay while it rests there: the application then asks the view for its
// tooltip, and the view must not answer with none. They stay across a redraw too, as the figures
// of the chart now drawn.
TEST_F(RecordChartWindowTest, TheFiguresUnderTheMouseStayWhileItRests) {
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  QChartView* view = w->ChartView();
  QWidget* viewport = view->viewport();
  const auto stars = SeriesNamed<QScatterSeries>(w, "Link Test");
  ASSERT_EQ(stars.size(), 1u);
  const auto lossy = SeriesNamed<QScatterSeries>(w, "\u226510%");
  ASSERT_EQ(lossy.size(), 1u);
  ASSERT_GT(lossy[0]->count(), 0);
  auto pixel_of = [&](QPointF value, QAbstractSeries* series) {
    return view->mapFromScene(w->Chart()->mapToPosition(value, series));
  };
  const auto medians = SeriesNamed<QLineSeries>(w, "Median");
  ASSERT_EQ(medians.size(), 2u);
  auto hover = [&](QPoint at) {
    // By way of a pixel beside it: a move to where the cursor already is moves nothing.
    QTest::mouseMove(viewport, at + QPoint(1, 0));
    QTest::mouseMove(viewport, at);
    const QString moved = QToolTip::isVisible() ? QToolTip::text() : QString();
    // At rest, the application's tooltip request at the same place.
    QHelpEvent rest(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &rest);
    // Accepted: answered with the tooltip that shows (ignored, the request gave none, and the
    // tooltip fades out).
    EXPECT_EQ(rest.isAccepted(), !moved.isEmpty());
    const QString rested = QToolTip::isVisible() ? QToolTip::text() : QString();
    EXPECT_EQ(rested.toStdString(), moved.toStdString());
    return rested;
  };
  const struct {
    const char* where;
    QPoint at;
    const char* shows;
  } cases[] = {
      {"the line", pixel_of(medians[0]->at(medians[0]->count() / 2), medians[0]),
       "Median: 20.0 ms"},
      {"a star", pixel_of(stars[0]->at(0), stars[0]), "below average"},
      {"a square", pixel_of(lossy[0]->at(0), lossy[0]), "lost: 1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const QString text = hover(c.at);
    EXPECT_NE(text.indexOf(c.shows), -1) << text.toStdString();
  }

  // Zoomed into the second part, the mouse resting over its line: the redraw shows the figures
  // of the zoomed chart where the mouse is.
  hover(pixel_of(medians[1]->at(medians[1]->count() / 2), medians[1]));
  w->ZoomTo(now - 20 * kMinuteMs, now);
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), w->TextAt(view->mapToScene(viewport->mapFromGlobal(QCursor::pos()))));
  const auto zoomed_medians = SeriesNamed<QLineSeries>(w, "Median");
  ASSERT_FALSE(zoomed_medians.empty());
  // The 102nd probe of the second part, which came back.
  const int64_t probe = now - 20 * kMinuteMs + 101 * 5000;
  const QString zoomed = hover(pixel_of(QPointF(probe, 80), zoomed_medians[0]));
  EXPECT_NE(zoomed.indexOf("Median: 80.0 ms"), -1) << zoomed.toStdString();
  // Off the plot, nothing (the tooltip fades out).
  QTest::mouseMove(viewport, QPoint(1, 1));
  EXPECT_TRUE(test::Until([] { return !QToolTip::isVisible(); }));
}

// The key below the record's chart names every kind of mark whole, even in the smallest window
// (the chart's own legend cut "Polling off" to "Polling...").
TEST_F(RecordChartWindowTest, TheKeyNamesEveryMarkWholeAtTheSmallestWindow) {
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  w->resize(1, 1);
  QApplication::processEvents();
  EXPECT_EQ(w->KeyTexts(), QStringList({"Polling off", "Median", "No loss", "\u226510%",
                                        "Link Test, in its rating's colour"}));
  QLabel* key = w->Key();
  ASSERT_TRUE(key->isVisible());
  EXPECT_GE(key->height(), key->heightForWidth(key->width()));
  // Below the chart, not over it.
  EXPECT_GE(key->mapTo(w, QPoint(0, 0)).y(),
            w->ChartView()->mapTo(w, QPoint(0, w->ChartView()->height())).y());
  EXPECT_TRUE(w->rect().contains(QRect(key->mapTo(w, QPoint(0, 0)), key->size())));
}

// Each Link Test's star is drawn in its rating's colour: the band's hue, strong enough to tell
// from the band behind it and from a grey.
TEST_F(RecordChartWindowTest, EachLinkTestsStarIsDrawnInItsRatingsColour) {
  const std::string path = scratch.File("stars.sqlite");
  const int ratings[] = {0, 2, 4, 6, 7};
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    events.push_back(PollingMark{now - 50 * kMinuteMs, true});
    for (int64_t t = now - 50 * kMinuteMs; t < now - 1000; t += 5000)
      events.push_back(test::Sample(t, kGame, 20'000, 0, "203.0.113.9"));
    for (int i = 0; i < static_cast<int>(std::size(ratings)); ++i)
      events.push_back(
          LinkTestEntry{now - (45 - 8 * i) * kMinuteMs, kGame, "203.0.113.9", ratings[i], {}});
    std::stable_sort(events.begin(), events.end(), [](const RecordEvent& a, const RecordEvent& b) {
      auto time = [](const RecordEvent& e) {
        return std::visit([](const auto& v) { return v.time_ms; }, e);
      };
      return time(a) < time(b);
    });
    ASSERT_EQ(store.Write(events, now - 1000), RecordStatus::kRecording);
    store.Close(now - 1000);
  }
  auto* w = new LatencyHistoryWindow(kGame, {}, nullptr);
  owned.reset(w);
  w->resize(900, 500);
  w->show();
  w->ShowRecord(path, kGame, false);
  w->SetRange(Range::kHour);
  QApplication::processEvents();
  const auto stars = SeriesNamed<QScatterSeries>(w, "Link Test");
  ASSERT_EQ(stars.size(), 1u);
  ASSERT_EQ(stars[0]->count(), static_cast<int>(std::size(ratings)));
  const QImage image = w->ChartImage();
  const double scale = image.devicePixelRatio();
  for (int i = 0; i < stars[0]->count(); ++i) {
    SCOPED_TRACE(ratings[i]);
    const QPointF centre =
        w->ChartView()->mapFromScene(w->Chart()->mapToPosition(stars[0]->at(i), stars[0]));
    const QColor drawn = image.pixelColor((centre * scale).toPoint());
    const QColor expected = RatingMarkColour(ratings[i]);
    EXPECT_NEAR(drawn.red(), expected.red(), 8) << drawn.name().toStdString();
    EXPECT_NEAR(drawn.green(), expected.green(), 8) << drawn.name().toStdString();
    EXPECT_NEAR(drawn.blue(), expected.blue(), 8) << drawn.name().toStdString();
    if (ratings[i] == kRatingNoAnswer) continue;
    // Not a grey, and of the band's hue.
    EXPECT_GT(drawn.hslSaturationF(), 0.6) << drawn.name().toStdString();
    const auto& bands = RatingBands();
    const int band_hue = bands[static_cast<size_t>(ratings[i])].colour.hslHue();
    const int off = std::abs(drawn.hslHue() - band_hue);
    EXPECT_LE(std::min(off, 360 - off), 12) << drawn.name().toStdString();
  }
}

TEST_F(RecordChartWindowTest, ADragZoomsInAndBackspaceGoesBack) {
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  const TimeSpan hour{w->RecordShown().from_ms, w->RecordShown().to_ms};
  EXPECT_FALSE(w->BackButton()->isEnabled());

  // A drag across the middle half of the plot.
  QChartView* view = w->ChartView();
  const QRectF plot = w->Chart()->plotArea();
  const int y = static_cast<int>(plot.center().y());
  const QPoint from(static_cast<int>(plot.left() + plot.width() / 4), y);
  const QPoint to(static_cast<int>(plot.left() + plot.width() * 3 / 4), y);
  QWidget* viewport = view->viewport();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  const RecordChart& zoomed = w->RecordShown();
  const int64_t quarter = (hour.to_ms - hour.from_ms) / 4;
  EXPECT_NEAR(static_cast<double>(zoomed.from_ms), hour.from_ms + quarter, quarter / 20.0);
  EXPECT_NEAR(static_cast<double>(zoomed.to_ms), hour.to_ms - quarter, quarter / 20.0);
  EXPECT_LT(zoomed.interval_ms, kMinuteMs);
  EXPECT_TRUE(w->BackButton()->isEnabled());

  // A second zoom, then back twice: to the first zoom's span, then to the hour.
  w->ZoomTo(now - 25 * kMinuteMs, now - 15 * kMinuteMs);
  EXPECT_EQ(w->RecordShown().from_ms, now - 25 * kMinuteMs);
  // Backspace where the focus is: the range list passes it on to the window.
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(w->RangeBox(), &backspace);
  EXPECT_NEAR(static_cast<double>(w->RecordShown().from_ms), hour.from_ms + quarter,
              quarter / 20.0);
  EXPECT_TRUE(w->BackButton()->isEnabled());
  w->BackButton()->click();
  EXPECT_FALSE(w->BackButton()->isEnabled());
  EXPECT_GE(w->RecordShown().from_ms, hour.from_ms);
  EXPECT_GE(w->RecordShown().to_ms - w->RecordShown().from_ms, kHourMs);
}

// An export holds what the user polled and when: made readable by its user alone whatever the
// umask, while a file that is there keeps its mode.
TEST_F(RecordChartWindowTest, AnExportIsMadeReadableByItsUserAlone) {
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  const mode_t old_mask = umask(022);
  const std::string made = scratch.File("made.csv");
  const std::string kept = scratch.File("kept.csv");
  test::WriteBytes(kept, "old");
  chmod(kept.c_str(), 0644);
  QString why;
  const bool made_ok = w->ExportCsv(QString::fromStdString(made), &why);
  const bool kept_ok = w->ExportCsv(QString::fromStdString(kept), &why);
  umask(old_mask);
  ASSERT_TRUE(made_ok && kept_ok) << why.toStdString();
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_NE(test::ReadBytes(kept), "old");
}

TEST_F(RecordChartWindowTest, ExportsTheSpanShownAndSwitchesHosts) {
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  w->ZoomTo(now - 20 * kMinuteMs, now);
  const std::string path = scratch.File("export.csv");
  QString why;
  ASSERT_TRUE(w->ExportCsv(QString::fromStdString(path), &why)) << why.toStdString();
  std::istringstream csv(test::ReadBytes(path));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "time,host,address,hop,rtt_ms,status\r");
  int rows = 0, lost = 0;
  while (std::getline(csv, line) && line != "\r") {
    ++rows;
    if (line.find(",,11010") != std::string::npos) ++lost;
    EXPECT_NE(line.find(",game.example,203.0.113.9,,"), std::string::npos) << line;
  }
  EXPECT_EQ(rows, second_part);
  EXPECT_EQ(lost, (second_part + 9) / 10);
  // A folder that cannot be written to: false, with why.
  EXPECT_FALSE(w->ExportCsv(QString::fromStdString(scratch.File("no/such/folder.csv")), &why));
  EXPECT_FALSE(why.isEmpty());

  // The list holds both recorded hosts; the other one's record replaces the game server's.
  ASSERT_EQ(w->HostBox()->count(), 2);
  w->SetRecordHost(kOther);
  EXPECT_EQ(w->windowTitle(), "Latency History - other.example");
  EXPECT_TRUE(ShowsFigure(w, QString("Probes: %1").arg(second_part)));
  EXPECT_TRUE(w->RecordShown().link_tests.empty());
}

// Export CSV and Save PNG say in the window where they wrote: the file the dialog was given,
// by its full path.
TEST_F(RecordChartWindowTest, ExportAndSaveSayWhereTheFileWent) {
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  const struct {
    const char* name;
    QPushButton* button;
  } cases[] = {{"span.csv", w->ExportButton()}, {"chart.png", w->SaveButton()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString(scratch.File(c.name));
    // The save dialog, once it is up, is given the path and accepted.
    int looks = 0;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        answer.stop();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
      } else if (++looks > 1000) {
        answer.stop();
        ADD_FAILURE() << "no save dialog";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      }
    });
    answer.start();
    c.button->click();
    ASSERT_TRUE(std::filesystem::exists(path.toStdString()));
    bool said = false;
    for (QLabel* label : w->findChildren<QLabel*>())
      if (label->isVisible() && label->text().contains(path)) {
        said = true;
        EXPECT_EQ(label->accessibleName(), label->text());
      }
    EXPECT_TRUE(said);
  }
}

TEST_F(RecordChartWindowTest, ARangeWithNothingRecordedSaysSo) {
  LatencyHistoryWindow* w = Show("never.example", false);
  EXPECT_TRUE(w->RecordShown().empty());
  EXPECT_TRUE(ShowsFigure(w, "Nothing recorded of this host in the range."));
  // No record at all: said in plain words, and nothing is made.
  std::filesystem::remove(scratch.File("record.sqlite"));
  std::filesystem::remove(scratch.File("record.sqlite-wal"));
  std::filesystem::remove(scratch.File("record.sqlite-shm"));
  w->SetRange(Range::kWeek);
  EXPECT_TRUE(ShowsFigure(w, "Nothing is recorded yet: the record starts with polling."));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("record.sqlite")));
}

// Another program recorded the game server beside this record's writer for five minutes: the
// Host list offers the server once for each recorder, and each item charts its own probes
// alone, never the two interleaved.
TEST_F(RecordChartWindowTest, TheHostListOffersEachRecorderOfAHostApart) {
  {
    RecordStore beside(scratch.File("record.sqlite"), RecordStoreOptions{.run = 2});
    ASSERT_EQ(beside.Open(now - 10 * kMinuteMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    for (int64_t t = now - 10 * kMinuteMs; t < now - 5 * kMinuteMs; t += 10'000)
      events.push_back(test::Sample(t, kGame, 300'000, 0, "203.0.113.9"));
    ASSERT_EQ(beside.Write(events, now - 5 * kMinuteMs), RecordStatus::kRecording);
    beside.Close(now - 5 * kMinuteMs);
  }
  LatencyHistoryWindow* w = Show(kGame, false);
  w->SetRange(Range::kHour);
  QStringList offered;
  for (int i = 0; i < w->HostBox()->count(); ++i) offered << w->HostBox()->itemText(i);
  EXPECT_EQ(offered, QStringList({"game.example", "game.example [recorder 2]", "other.example"}));
  EXPECT_EQ(w->HostBox()->currentIndex(), 0);
  EXPECT_TRUE(ShowsFigure(w, QString("Probes: %1").arg(first_part + second_part)));
  uint32_t worst = 0;
  for (const IntervalSummary& in : w->RecordShown().intervals)
    worst = std::max(worst, in.max_us.value_or(0));
  EXPECT_EQ(worst, 80'000u) << "the other recorder's 300 ms are not in this one's chart";

  // Chosen from the list (as a user picks it): the other recorder's thirty probes alone, and
  // the title says whose.
  w->HostBox()->setCurrentIndex(1);
  emit w->HostBox()->activated(1);
  EXPECT_TRUE(ShowsFigure(w, "Probes: 30"));
  EXPECT_EQ(w->windowTitle(), "Latency History - game.example [recorder 2]");
  for (const IntervalSummary& in : w->RecordShown().intervals)
    EXPECT_EQ(in.min_us, 300'000u) << in.start_ms;
}

// A polled row's chart shows what this program recorded of its host, though another program
// began recording the host first (and so holds the first lane); the Host list says which.
TEST_F(RecordChartWindowTest, APolledRowsChartShowsThisProgramsOwnRecord) {
  {
    RecordStore first(scratch.File("record.sqlite"), RecordStoreOptions{.run = 2});
    ASSERT_EQ(first.Open(now - 55 * kMinuteMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    for (int64_t t = now - 55 * kMinuteMs; t < now - 45 * kMinuteMs; t += 20'000)
      events.push_back(test::Sample(t, kGame, 300'000, 0, "203.0.113.9"));
    ASSERT_EQ(first.Write(events, now - 45 * kMinuteMs), RecordStatus::kRecording);
    first.Close(now - 45 * kMinuteMs);
  }
  LatencyHistoryWindow* w = Show(kGame, true);
  w->SetRange(Range::kHour);
  EXPECT_TRUE(ShowsFigure(w, QString("Probes: %1").arg(first_part + second_part)));
  for (const IntervalSummary& in : w->RecordShown().intervals)
    EXPECT_LE(in.max_us.value_or(0), 80'000u) << in.start_ms;
  EXPECT_EQ(w->HostBox()->currentText(), "game.example [recorder 2]");
  // The other program's record, chosen from the list, stays chosen.
  w->HostBox()->setCurrentIndex(0);
  emit w->HostBox()->activated(0);
  EXPECT_TRUE(ShowsFigure(w, "Probes: 30"));
  w->SetRange(Range::kSixHours);
  EXPECT_TRUE(ShowsFigure(w, "Probes: 30"));
}

}  // namespace
}  // namespace zl
