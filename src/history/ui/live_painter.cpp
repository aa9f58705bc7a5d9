#include "history/ui/live_painter.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QList>
#include <QScatterSeries>
#include <QStringList>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>

#include "core/row_statistics.h"
#include "monitor/rtt_history.h"

namespace zl {
namespace {

// The narrowest time span shown, so that the first samples do not fill the whole width.
constexpr qint64 kMinSpanMs = 10'000;

QString Ms(uint32_t ms) { return QString::number(ms) + QStringLiteral(" ms"); }

QString TimeOf(int64_t wall_ms) {
  return QDateTime::fromMSecsSinceEpoch(wall_ms).toString(QStringLiteral("HH:mm:ss"));
}

// The points of a row's line and the times of its lost probes. The line holds the round trip
// before a loss (or after it when none came before) through it: a run of losses reads as a flat
// stretch, not as a slope towards the next reply that no probe measured. The losses' markers are
// drawn along the chart's top edge, where no marker can be read as a round trip.
struct LinePoints {
  QList<QPointF> line;
  QList<qreal> lost;
  int replies = 0;
};
LinePoints PointsOf(const std::deque<RttSample>& samples) {
  LinePoints points;
  auto first_reply =
      std::find_if(samples.begin(), samples.end(), [](const RttSample& s) { return !s.lost; });
  const bool any_reply = first_reply != samples.end();
  uint32_t level = any_reply ? first_reply->rtt_ms : 0;
  for (const RttSample& s : samples) {
    const qreal at = static_cast<qreal>(s.wall_ms);
    if (s.lost) {
      points.lost.append(at);
    } else {
      level = s.rtt_ms;
      ++points.replies;
    }
    if (any_reply) points.line.append(QPointF(at, level));
  }
  return points;
}

// A row's loss beside the chart: the list's whole percent, which counts a loss under 1 % as 0 %;
// there, one decimal, so that the figures never read "0%" beside lost probes.
QString RowLossText(const RowStatistics& f) {
  if (f.probes_sent == 0) return QStringLiteral("-");
  const uint32_t lost = f.probes_sent - std::min(f.replies, f.probes_sent);
  if (lost != 0 && f.LossPercent() < 1) return ShareWithDecimal(100.0 * lost / f.probes_sent);
  return QString::number(f.LossPercent()) + QStringLiteral("%");
}

}  // namespace

LivePicture PaintLive(QChart* chart, const std::vector<HistoryWindow::Line>& lines) {
  ClearChart(chart);

  // The ranges: the samples' times, at least a minute wide; the worst round trip with room
  // above it.
  qint64 first = std::numeric_limits<qint64>::max();
  qint64 last = std::numeric_limits<qint64>::min();
  uint32_t worst = 0;
  for (const HistoryWindow::Line& line : lines) {
    if (!line.history) continue;
    for (const RttSample& s : line.history->samples()) {
      first = std::min<qint64>(first, s.wall_ms);
      last = std::max<qint64>(last, s.wall_ms);
      if (!s.lost) worst = std::max(worst, s.rtt_ms);
    }
  }
  if (first > last) first = last = QDateTime::currentMSecsSinceEpoch();
  if (last - first < kMinSpanMs) last = first + kMinSpanMs;
  const double top = std::max(kMinTopMs, std::ceil(worst * 1.15 / 50.0) * 50.0);

  const ChartAxes axes = AddAxesAndBands(chart, first, last, top, QStringLiteral("HH:mm:ss"));
  QDateTimeAxis* time_axis = axes.time;
  QValueAxis* ms_axis = axes.ms;
  const double shown_top = axes.top;
  LivePicture picture;
  picture.span = TimeSpan{first, last};
  picture.top = shown_top;

  const bool one = lines.size() == 1;
  std::vector<KeyEntry>& key = picture.key;
  for (size_t i = 0; i < lines.size(); ++i) {
    const HistoryWindow::Line& line = lines[i];
    if (!line.history) continue;
    const QColor colour = kLineColours[i % std::size(kLineColours)];
    auto* replies = new QLineSeries;
    replies->setName(one ? QStringLiteral("Round trip") : line.name);
    QPen pen(colour, 2);
    pen.setStyle(kLinePatterns[(i / std::size(kLineColours)) % std::size(kLinePatterns)]);
    replies->setPen(pen);
    key.push_back({KeyGlyphOf(pen.style()), colour, replies->name()});
    const LinePoints points = PointsOf(line.history->samples());
    replies->replace(points.line);
    picture.replies += points.replies;
    picture.losses += static_cast<int>(points.lost.size());
    auto* losses = new QScatterSeries;
    losses->setName(one ? QStringLiteral("Lost probe") : line.name + QStringLiteral(" lost"));
    losses->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    losses->setMarkerSize(11);
    losses->setColor(one ? QColor(Qt::black) : colour);
    losses->setBorderColor(one ? QColor(Qt::white) : QColor(Qt::black));
    // Just below the top, so the whole marker shows, and above every round trip: the top has
    // room of at least 15 % over the worst one.
    const double lost_level = shown_top * kLostLevel;
    QList<QPointF> along_the_top;
    along_the_top.reserve(points.lost.size());
    for (qreal at : points.lost) along_the_top.append(QPointF(at, lost_level));
    losses->replace(along_the_top);
    chart->addSeries(replies);
    chart->addSeries(losses);
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(replies), static_cast<QAbstractSeries*>(losses)}) {
      s->attachAxis(time_axis);
      s->attachAxis(ms_axis);
    }
  }
  // With several hops the triangles have their lines' colours: one entry says "lost" for all.
  if (!lines.empty())
    key.push_back({QString::fromUtf16(kKeyTriangle), Qt::black, QStringLiteral("Lost probe")});
  return picture;
}

std::vector<ChartFigure> LiveFigures(const std::vector<HistoryWindow::Line>& lines) {
  // Two kinds of figures, under headings of their own: the row's figures count every probe of
  // the polling (they are the list's), while the chart holds only its last ten minutes or so.
  const QString whole_polling = QStringLiteral("Whole polling:");
  const QString whole_polling_explained =
      QStringLiteral(
          "Every probe since the host was first polled, as the list counts them. The list starts "
          "its counts again after %1 probes.")
          .arg(kProbeCountRestart - 1);
  std::vector<ChartFigure> figures;
  auto figures_of = [](const RowHistory& h) {
    const RowStatistics& f = h.figures();
    const bool replied = f.replies != 0;
    struct {
      QString average, best, worst, loss;
    } t{replied ? Ms(f.AverageMs()) : QStringLiteral("-"),
        f.best_ms != 0xFFFFFFFFu ? Ms(f.best_ms) : QStringLiteral("-"),
        f.best_ms != 0xFFFFFFFFu ? Ms(f.worst_ms) : QStringLiteral("-"), RowLossText(f)};
    return t;
  };
  if (lines.size() == 1 && lines[0].history) {
    const RowHistory& h = *lines[0].history;
    const auto t = figures_of(h);
    figures.push_back({whole_polling, true, whole_polling_explained});
    figures.push_back({QStringLiteral("Average: ") + t.average});
    figures.push_back({QStringLiteral("Best: ") + t.best});
    figures.push_back({QStringLiteral("Worst: ") + t.worst});
    figures.push_back({QStringLiteral("Loss: ") + t.loss});
    figures.push_back({QStringLiteral("Replies: %1 of %2")
                           .arg(h.figures().replies)
                           .arg(h.figures().probes_sent)});
    // The one case where the two disagree on their face: more probes charted than counted.
    if (h.samples().size() > h.figures().probes_sent)
      figures.push_back({QStringLiteral("The list's counts started again after %1 probes.")
                             .arg(kProbeCountRestart - 1)});
    figures.push_back(
        {QStringLiteral("In the chart:"), true,
         QStringLiteral("The probes the chart holds: about the last ten minutes, at most %1.")
             .arg(RttHistory::kMaxSamplesPerRow)});
    figures.push_back({QStringLiteral("Probes: %1").arg(h.samples().size())});
    figures.push_back({QStringLiteral("Lost: %1").arg(h.LostCount())});
  } else {
    if (!lines.empty()) figures.push_back({whole_polling, true, whole_polling_explained});
    for (const HistoryWindow::Line& line : lines) {
      if (!line.history) continue;
      const auto t = figures_of(*line.history);
      figures.push_back({QStringLiteral("%1: average %2, best %3, worst %4, loss %5")
                             .arg(line.name, t.average, t.best, t.worst, t.loss)});
    }
  }
  if (lines.empty()) figures.push_back({QStringLiteral("No probes yet: poll the host.")});
  figures.push_back({QStringLiteral("Triangles along the top mark lost probes.")});
  int64_t newest = 0;
  bool listed = false;
  for (const HistoryWindow::Line& line : lines) {
    if (!line.history) continue;
    if (!line.history->samples().empty())
      newest = std::max(newest, line.history->samples().back().wall_ms);
    listed = listed || !line.history->detached();
  }
  if (newest) figures.push_back({QStringLiteral("Last probe: ") + TimeOf(newest)});
  if (newest && !listed) figures.push_back({QStringLiteral("No longer in the list.")});
  return figures;
}

QString LiveTextAt(const QRectF& plot, const LivePicture& picture,
                   const std::vector<HistoryWindow::Line>& lines, const QPointF& at) {
  const int64_t span = picture.span.to_ms - picture.span.from_ms;
  if (plot.width() <= 0 || plot.height() <= 0 || span <= 0 || picture.top <= 0) return {};
  const double ms_per_pixel = span / plot.width();
  const double time = picture.span.from_ms + (at.x() - plot.left()) * ms_per_pixel;
  auto y_of = [&](double ms) { return plot.bottom() - plot.height() * ms / picture.top; };
  // Of each line, the probe nearest the mouse's time; of those, the one nearest the mouse's
  // height: with several hops, the line pointed at. A lost probe sits where its triangle does.
  const HistoryWindow::Line* chosen = nullptr;
  const RttSample* probe = nullptr;
  double chosen_distance = 0;
  for (const HistoryWindow::Line& line : lines) {
    if (!line.history || line.history->samples().empty()) continue;
    const std::deque<RttSample>& samples = line.history->samples();
    auto next = std::lower_bound(
        samples.begin(), samples.end(), time,
        [](const RttSample& s, double t) { return static_cast<double>(s.wall_ms) < t; });
    auto nearest = next;
    if (next == samples.end() ||
        (next != samples.begin() && time - std::prev(next)->wall_ms < next->wall_ms - time))
      nearest = std::prev(next);
    // Beside the line's first or last probe, not far past it.
    if (std::abs(nearest->wall_ms - time) > 8 * ms_per_pixel &&
        (time < samples.front().wall_ms || time > samples.back().wall_ms))
      continue;
    const double y = y_of(nearest->lost ? picture.top * kLostLevel : nearest->rtt_ms);
    const double distance = std::abs(y - at.y());
    if (!chosen || distance < chosen_distance) {
      chosen = &line;
      probe = &*nearest;
      chosen_distance = distance;
    }
  }
  if (!probe) return {};
  QStringList text;
  if (lines.size() > 1) text << chosen->name;
  text << LocalTime(probe->wall_ms, QStringLiteral("ddd d MMM HH:mm:ss"));
  text << (probe->lost ? QStringLiteral("Lost")
                       : QStringLiteral("Round trip: ") + Ms(probe->rtt_ms));
  return text.join(QLatin1Char('\n'));
}

}  // namespace zl
