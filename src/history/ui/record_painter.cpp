/*
 * Draws a RecordChart, a host's recorded past cut into intervals, and puts it into words.
 * PaintRecord clears the chart, sizes the axes from the intervals' medians and 90th percentiles,
 * then adds the polling gaps, the smoke with its median lines, the loss squares and the Link Test
 * stars, and returns the key and the probe counts. RecordFigures sums the same intervals for the
 * text beside the chart. RecordTextAt turns a mouse position back into a time and answers through
 * LinkTestText or IntervalText. Nothing is kept between calls, so hovering needs the same
 * RecordChart that was painted.
 */
#include "history/ui/record_painter.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QScatterSeries>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "history/ui/rating_bands.h"
#include "probe/rating_scale.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

// The loss marks' colours (chart_frame.h) are one for each class; the Link Tests' marks sit
// below them.
static_assert(std::size(kLossColours) == kLossClassCount);
// A share of the axis's top. PaintRecord places the stars by it and RecordTextAt looks for them by
// it, so both must go on using the one constant.
constexpr double kLinkTestLevel = 0.88;
// The loss classes as the legend names them, short so that the legend fits under the chart.
constexpr const char* kLossLegend[kLossClassCount] = {"No loss", "0\u20132%", "2\u20135%",
                                                      "5\u201310%", "\u226510%"};

double MsOf(uint32_t us) { return us / 1000.0; }

// Picks the largest unit that divides the length without a rest: 120 minutes give "2 h", but 90
// minutes stay "90 min" and 90 seconds "90 s". Zero divides by everything and gives "0 d".
QString SpanText(int64_t ms) {
  if (ms % kDayMs == 0) return QStringLiteral("%1 d").arg(ms / kDayMs);
  if (ms % kHourMs == 0) return QStringLiteral("%1 h").arg(ms / kHourMs);
  if (ms % kMinuteMs == 0) return QStringLiteral("%1 min").arg(ms / kMinuteMs);
  return QStringLiteral("%1 s").arg(ms / 1000);
}

}  // namespace

RecordPicture PaintRecord(QChart* chart, const RecordChart& rc) {
  ClearChart(chart);
  RecordPicture picture;
  std::vector<KeyEntry>& key = picture.key;
  const int64_t span = rc.to_ms - rc.from_ms;
  uint32_t worst_us = 0;
  for (const IntervalSummary& i : rc.intervals)
    worst_us = std::max({worst_us, i.p90_us.value_or(0), i.p50_us.value_or(0)});
  // Room of 15 % above the worst value, rounded up to the next 50 ms: 120 ms becomes 138, so the
  // top is 150. Single probes slower than their interval's 90th percentile do not raise it; they
  // show only in the texts.
  const double top = std::max(kMinTopMs, std::ceil(MsOf(worst_us) * 1.15 / 50.0) * 50.0);
  // Ticks carry seconds up to ten minutes, the time of day up to 36 hours, and the date beyond
  // that, where a time alone would fit several days.
  const QString format = span <= 10 * kMinuteMs ? QStringLiteral("HH:mm:ss")
                         : span <= 36 * kHourMs ? QStringLiteral("HH:mm")
                                                : QStringLiteral("d MMM HH:mm");
  // From here on heights are taken from axes.top, the top the frame reports, not from the one
  // asked for.
  const ChartAxes axes = AddAxesAndBands(chart, rc.from_ms, rc.to_ms, top, format);

  // Where polling was off for an interval or longer: hatched, so "nothing" reads as nothing.
  bool gap_named = false;
  for (const TimeSpan& gap : rc.stops) {
    auto* area = Band({QPointF(gap.from_ms, 0), QPointF(gap.to_ms, 0)},
                      {QPointF(gap.from_ms, axes.top), QPointF(gap.to_ms, axes.top)});
    area->setName(QStringLiteral("Polling off"));
    area->setBrush(QBrush(QColor(0x90, 0x90, 0x90), Qt::BDiagPattern));
    Attach(chart, area, axes);
    if (!gap_named)
      key.push_back({QString::fromUtf16(kKeyHatched), QColor(0x70, 0x70, 0x70), area->name()});
    gap_named = true;
  }

  // Per interval: the spread as smoke, darker toward the median, and the median as a line.
  // Each run of intervals that follow one another is drawn apart, and so is each stretch of
  // one in which some probe came back: nothing is drawn across a gap or a total loss.
  const QColor line_colour = kLineColours[0];
  QColor outer = line_colour, inner = line_colour;
  // The inner band lies on top of the outer one, so their opacities add up: about 19 % at the
  // edges and 49 % around the median.
  outer.setAlpha(48);
  inner.setAlpha(96);
  bool named = false;
  for (const RecordChart::Run& run : rc.runs) {
    size_t i = run.first;
    // Each pass draws one stretch of intervals with a median, then skips those without. One of the
    // two loops always moves i on, so the pass ends even when a run starts with a total loss.
    // run.last is included.
    while (i <= run.last) {
      QList<QPointF> p10, p25, p50, p75, p90;
      // The median stands for all five percentiles: where p50_us is set, the others are read
      // without a check, so whoever fills an interval must set them together.
      for (; i <= run.last && rc.intervals[i].p50_us; ++i) {
        const IntervalSummary& in = rc.intervals[i];
        auto add = [&](int64_t at) {
          p10.append(QPointF(at, MsOf(*in.p10_us)));
          p25.append(QPointF(at, MsOf(*in.p25_us)));
          p50.append(QPointF(at, MsOf(*in.p50_us)));
          p75.append(QPointF(at, MsOf(*in.p75_us)));
          p90.append(QPointF(at, MsOf(*in.p90_us)));
        };
        // A stretch's ends reach its intervals' edges; inside it, each interval's middle.
        const bool alone = i == run.first || !rc.intervals[i - 1].p50_us;
        // The next interval is looked at only when i is before run.last, which keeps the index
        // inside the run.
        const bool last = i == run.last || !rc.intervals[i + 1].p50_us;
        // Three one-minute intervals from 0 s give points at 0, 90 and 180 s. A stretch of a
        // single interval gets both its start and its end, so it shows as a short flat line
        // instead of a lone point that no line could join.
        if (alone) add(in.start_ms);
        if (!alone && !last) add(in.start_ms + in.length_ms / 2);
        if (last) add(in.start_ms + in.length_ms);
        picture.replies += static_cast<int>(in.count - in.lost);
      }
      if (!p50.isEmpty()) {
        auto* spread = Band(p10, p90);
        spread->setName(QStringLiteral("10-90%"));
        spread->setBrush(outer);
        auto* middle = Band(p25, p75);
        middle->setName(QStringLiteral("25-75%"));
        middle->setBrush(inner);
        auto* median = new QLineSeries;
        median->setName(QStringLiteral("Median"));
        median->setPen(QPen(line_colour, 2));
        median->replace(p50);
        // Widest first: a series added later is drawn over the earlier ones, so the median stays
        // visible on the smoke.
        for (QAbstractSeries* series :
             {static_cast<QAbstractSeries*>(spread), static_cast<QAbstractSeries*>(middle),
              static_cast<QAbstractSeries*>(median)})
          Attach(chart, series, axes);
        // One entry for all stretches, however many series they take. The smoke has none; the last
        // line of RecordFigures' interval figures explains it.
        if (!named) key.push_back({QString::fromUtf16(kKeyLine), line_colour, median->name()});
        named = true;
      }
      while (i <= run.last && !rc.intervals[i].p50_us) ++i;  // every probe lost
    }
  }

  // Each interval's loss, as a mark along the top coloured by the share lost.
  QList<QPointF> marks[kLossClassCount];
  for (const IntervalSummary& in : rc.intervals) {
    // The loss class is used as an index, so its values must run from 0 to kLossClassCount - 1 in
    // the order of kLossLegend and kLossColours. Intervals without loss get a mark too.
    marks[static_cast<int>(LossClassOf(in.lost, in.count))].append(
        QPointF(in.start_ms + in.length_ms / 2, axes.top * kLostLevel));
    picture.losses += static_cast<int>(in.lost);
  }
  // One series for each class that occurs, as a series has one colour; classes without marks stay
  // out of the key.
  for (int c = 0; c < kLossClassCount; ++c) {
    if (marks[c].isEmpty()) continue;
    auto* loss = new QScatterSeries;
    loss->setName(QString::fromUtf8(kLossLegend[c]));
    loss->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    loss->setMarkerSize(8);
    loss->setColor(kLossColours[c]);
    loss->setBorderColor(QColor(0x40, 0x40, 0x40));
    loss->replace(marks[c]);
    Attach(chart, loss, axes);
    key.push_back({QString::fromUtf16(kKeySquare), kLossColours[c], loss->name()});
  }

  // The Link Tests, by their rating's colour.
  if (!rc.link_tests.empty()) {
    auto* tests = new QScatterSeries;
    tests->setName(QStringLiteral("Link Test"));
    tests->setMarkerShape(QScatterSeries::MarkerShapeStar);
    tests->setMarkerSize(16);
    tests->setColor(QColor(0x33, 0x33, 0x33));
    tests->setBorderColor(Qt::black);
    for (const LinkTestEntry& test : rc.link_tests)
      tests->append(QPointF(test.time_ms, axes.top * kLinkTestLevel));
    // Colours are set by point index, so the points must have been appended in the order of
    // rc.link_tests.
    for (size_t t = 0; t < rc.link_tests.size(); ++t)
      tests->setPointConfiguration(static_cast<int>(t), QXYSeries::PointConfiguration::Color,
                                   RatingMarkColour(rc.link_tests[t].rating));
    Attach(chart, tests, axes);
    key.push_back({QString::fromUtf16(kKeyStar), QColor(0x33, 0x33, 0x33),
                   QStringLiteral("Link Test, in its rating's colour")});
  }
  return picture;
}

std::vector<ChartFigure> RecordFigures(const RecordChart& rc, const QString& problem) {
  std::vector<ChartFigure> figures;
  figures.push_back({QStringLiteral("In the range:"), true,
                     QStringLiteral("What the record of polling holds of the span shown.")});
  figures.push_back({LocalTime(rc.from_ms, QStringLiteral("d MMM HH:mm")) + QStringLiteral(" to ") +
                     LocalTime(rc.to_ms, QStringLiteral("d MMM HH:mm"))});
  // The problem comes first, so that a record that could not be read is not reported as one that
  // holds nothing.
  if (!problem.isEmpty()) {
    figures.push_back({problem});
  } else if (rc.empty()) {
    figures.push_back({QStringLiteral("Nothing recorded of this host in the range.")});
  } else {
    uint32_t count = 0, lost = 0;
    // Both stay unset when no interval has a reply, and then read "-" instead of a false 0 ms. The
    // first value found seeds the comparison through value_or.
    std::optional<uint32_t> best, worst;
    for (const IntervalSummary& in : rc.intervals) {
      count += in.count;
      lost += in.lost;
      if (in.min_us) best = std::min(best.value_or(*in.min_us), *in.min_us);
      if (in.max_us) worst = std::max(worst.value_or(*in.max_us), *in.max_us);
    }
    figures.push_back({QStringLiteral("Probes: %1").arg(count)});
    figures.push_back({QStringLiteral("Lost: %1 (%2)").arg(lost).arg(Percent(lost, count))});
    figures.push_back({QStringLiteral("Best: ") + (best ? MsText(*best) : QStringLiteral("-"))});
    figures.push_back({QStringLiteral("Worst: ") + (worst ? MsText(*worst) : QStringLiteral("-"))});
    figures.push_back({QStringLiteral("Per %1: median (line), middle 80% and 50% (smoke), "
                                      "share lost (squares).")
                           .arg(SpanText(rc.interval_ms))});
  }
  const size_t stops = rc.stops.size();
  if (stops)
    figures.push_back({stops == 1 ? QStringLiteral("Polling off: once")
                                  : QStringLiteral("Polling off: %1 times").arg(stops)});
  if (!rc.link_tests.empty())
    figures.push_back({QStringLiteral("Link Tests: %1").arg(rc.link_tests.size())});
  return figures;
}

QString RecordTextAt(const QRectF& plot, const RecordChart& rc, const QPointF& at) {
  if (plot.width() <= 0 || plot.height() <= 0 || rc.to_ms <= rc.from_ms) return {};
  const double ms_per_pixel = (rc.to_ms - rc.from_ms) / plot.width();
  // The inverse of the time axis: with an hour across 600 pixels, one pixel is 6 s, and the star's
  // reach of 8 pixels is 48 s to either side. Where stars overlap, the first in the list wins.
  const double time = rc.from_ms + (at.x() - plot.left()) * ms_per_pixel;
  // A Link Test's star first, within a few pixels of the mouse.
  const double star_y = plot.top() + plot.height() * (1 - kLinkTestLevel);
  for (size_t t = 0; t < rc.link_tests.size(); ++t)
    if (std::abs(rc.link_tests[t].time_ms - time) <= 8 * ms_per_pixel &&
        std::abs(at.y() - star_y) <= 8)
      return LinkTestText(rc, t);
  // A mouse beside the plot gives a time outside the span; IntervalText turns an index outside the
  // intervals into an empty text.
  return IntervalText(rc, ChartIntervalAt(rc, static_cast<int64_t>(time)));
}

QString IntervalText(const RecordChart& rc, int index) {
  if (index < 0 || static_cast<size_t>(index) >= rc.intervals.size()) return {};
  const IntervalSummary& in = rc.intervals[static_cast<size_t>(index)];
  const QString when = QStringLiteral("ddd d MMM HH:mm:ss");
  QStringList lines;
  lines << LocalTime(in.start_ms, when) + QStringLiteral(" to ") +
               LocalTime(in.start_ms + in.length_ms, QStringLiteral("HH:mm:ss"));
  lines << QStringLiteral("Probes: %1, lost: %2 (%3)")
               .arg(in.count)
               .arg(in.lost)
               .arg(Percent(in.lost, in.count));
  // After a total loss there is no median, and the text ends with the counts; the percentiles,
  // best and worst are read only behind this check.
  if (in.p50_us) {
    lines << QStringLiteral("Median: ") + MsText(*in.p50_us);
    lines << QStringLiteral("10th to 90th percentile: %1 to %2")
                 .arg(MsText(*in.p10_us), MsText(*in.p90_us));
    lines << QStringLiteral("Best: %1, worst: %2").arg(MsText(*in.min_us), MsText(*in.max_us));
  }
  return lines.join(QLatin1Char('\n'));
}

QString LinkTestText(const RecordChart& rc, size_t index) {
  if (index >= rc.link_tests.size()) return {};
  const LinkTestEntry& test = rc.link_tests[index];
  // All four texts go into one arg call, which fills the places in a single pass: a "%1" within a
  // host's name stays as it is.
  QString text = QStringLiteral("Link Test, %1\n%2 (%3): %4")
                     .arg(LocalTime(test.time_ms, QStringLiteral("ddd d MMM HH:mm:ss")),
                          QString::fromUtf8(test.host.data(), test.host.size()),
                          QString::fromUtf8(test.address.data(), test.address.size()),
                          QString::fromStdString(RatingName(test.rating)));
  if (test.report) text += QStringLiteral("\nIt wrote a report.");
  return text;
}

}  // namespace zl
