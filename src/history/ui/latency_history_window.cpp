#include "history/ui/latency_history_window.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>

#include "history/ui/rating_bands.h"
#include "monitor/row_statistics.h"
#include "monitor/rtt_history.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

// Colour-blind-safe line colours (Okabe and Ito), dark enough for the light bands; past the
// seventh hop the pattern changes as well.
const QColor kLineColours[] = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00),
                               QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                               QColor(0x00, 0x00, 0x00), QColor(0xE6, 0x9F, 0x00),
                               QColor(0x56, 0xB4, 0xE9)};
constexpr Qt::PenStyle kLinePatterns[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
// The narrowest time span shown, so that the first samples do not fill the whole width.
constexpr qint64 kMinSpanMs = 10'000;
constexpr double kMinTopMs = 100;
// Where the lost probes' markers sit, as a share of the round-trip axis's top.
constexpr double kLostLevel = 0.97;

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

}  // namespace

LatencyHistoryWindow::LatencyHistoryWindow(const QString& subject, Source source, QWidget* parent)
    : HistoryWindow(parent, Qt::Window), source_(std::move(source)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Latency History - ") + subject);
  setAccessibleName(windowTitle());

  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->setAlignment(Qt::AlignBottom);
  // The legend shows the lost probes' triangle, not a square of their colour.
  chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  // A copied or saved image names its host or route by itself.
  chart_->setTitle(subject);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAccessibleName(QStringLiteral("Round trips over time"));
  view_->setMinimumSize(480, 300);

  figures_ = new QVBoxLayout;
  copy_button_ = new QPushButton(QStringLiteral("&Copy Image"));
  copy_button_->setAccessibleName(QStringLiteral("Copy Image"));
  save_button_ = new QPushButton(QStringLiteral("&Save PNG..."));
  save_button_->setAccessibleName(QStringLiteral("Save PNG"));
  connect(copy_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::CopyImage);
  connect(save_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::SavePngAs);

  // The figures beside the chart in a column of fixed width: their texts change with every
  // sample and must not push the chart about; long hop names wrap.
  side_panel_ = new QWidget;
  auto* side = new QVBoxLayout(side_panel_);
  side->setContentsMargins(0, 0, 0, 0);
  side->addLayout(figures_);
  side->addStretch(1);
  side->addWidget(copy_button_);
  side->addWidget(save_button_);
  side_width_ =
      std::max(copy_button_->sizeHint().width(),
               fontMetrics().horizontalAdvance(QStringLiteral("Replies: 32767 of 32767"))) +
      8;
  side_panel_->setFixedWidth(side_width_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addWidget(side_panel_);
  resize(760, 420);

  timer_ = new QTimer(this);
  timer_->setInterval(kRedrawIntervalMs);
  connect(timer_, &QTimer::timeout, this, &LatencyHistoryWindow::Refresh);
  timer_->start();
  Refresh();
  if (redraws_ == 0) Redraw();  // axes and bands even before the first sample
}

LatencyHistoryWindow::~LatencyHistoryWindow() = default;

void LatencyHistoryWindow::SetSource(Source source) {
  source_ = std::move(source);
  Refresh();
}

void LatencyHistoryWindow::Refresh() {
  if (!source_) return;
  std::vector<Line> lines = source_();
  if (lines.empty()) lines = lines_;
  bool changed = lines.size() != lines_.size() || lines.size() != drawn_revisions_.size();
  for (size_t i = 0; !changed && i < lines.size(); ++i)
    changed = lines[i].history != lines_[i].history || lines[i].name != lines_[i].name ||
              (lines[i].history && lines[i].history->revision() != drawn_revisions_[i]);
  if (!changed) return;
  lines_ = std::move(lines);
  Redraw();
}

void LatencyHistoryWindow::Redraw() {
  ++redraws_;
  drawn_revisions_.clear();
  for (const Line& line : lines_)
    drawn_revisions_.push_back(line.history ? line.history->revision() : 0);

  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }

  // The ranges: the samples' times, at least a minute wide; the worst round trip with room
  // above it.
  qint64 first = std::numeric_limits<qint64>::max();
  qint64 last = std::numeric_limits<qint64>::min();
  uint32_t worst = 0;
  for (const Line& line : lines_) {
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

  auto* time_axis = new QDateTimeAxis;
  time_axis->setFormat(QStringLiteral("HH:mm:ss"));
  time_axis->setTitleText(QStringLiteral("Time"));
  time_axis->setTickCount(5);
  time_axis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
  auto* ms_axis = new QValueAxis;
  ms_axis->setTitleText(QStringLiteral("Round trip (ms)"));
  ms_axis->setLabelFormat(QStringLiteral("%d"));
  ms_axis->setRange(0, top);
  ms_axis->applyNiceNumbers();
  const double shown_top = ms_axis->max();
  auto* band_axis = new QCategoryAxis;
  band_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
  band_axis->setRange(0, shown_top);
  band_axis->setGridLineVisible(false);
  chart_->addAxis(time_axis, Qt::AlignBottom);
  chart_->addAxis(ms_axis, Qt::AlignLeft);
  chart_->addAxis(band_axis, Qt::AlignRight);

  // The rating bands behind everything, named on the right.
  for (const RatingBand& band : RatingBands()) {
    if (band.from_ms >= shown_top) break;
    const double upper = std::min<double>(band.to_ms, shown_top);
    // The area owns its edges: removing it from the chart deletes them with it.
    auto* area = new QAreaSeries;
    auto* upper_line = new QLineSeries(area);
    upper_line->append(static_cast<qreal>(first), upper);
    upper_line->append(static_cast<qreal>(last), upper);
    auto* lower_line = new QLineSeries(area);
    lower_line->append(static_cast<qreal>(first), band.from_ms);
    lower_line->append(static_cast<qreal>(last), band.from_ms);
    area->setUpperSeries(upper_line);
    area->setLowerSeries(lower_line);
    area->setName(QString::fromStdString(RatingName(band.rating)));
    area->setBrush(band.colour);
    area->setPen(Qt::NoPen);
    chart_->addSeries(area);
    area->attachAxis(time_axis);
    area->attachAxis(ms_axis);
    for (QLegendMarker* marker : chart_->legend()->markers(area)) marker->setVisible(false);
    band_axis->append(area->name(), upper);
  }

  const bool one = lines_.size() == 1;
  replies_drawn_ = 0;
  losses_drawn_ = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (!line.history) continue;
    const QColor colour = kLineColours[i % std::size(kLineColours)];
    auto* replies = new QLineSeries;
    replies->setName(one ? QStringLiteral("Round trip") : line.name);
    QPen pen(colour, 2);
    pen.setStyle(kLinePatterns[(i / std::size(kLineColours)) % std::size(kLinePatterns)]);
    replies->setPen(pen);
    const LinePoints points = PointsOf(line.history->samples());
    replies->replace(points.line);
    replies_drawn_ += points.replies;
    losses_drawn_ += static_cast<int>(points.lost.size());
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
    chart_->addSeries(replies);
    chart_->addSeries(losses);
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(replies), static_cast<QAbstractSeries*>(losses)}) {
      s->attachAxis(time_axis);
      s->attachAxis(ms_axis);
    }
    // With several hops the legend names the lines; the marker's shape says "lost" for all.
    if (!one)
      for (QLegendMarker* marker : chart_->legend()->markers(losses)) marker->setVisible(false);
  }
  ShowFigures();
}

void LatencyHistoryWindow::SetFigure(size_t index, const Figure& figure) {
  while (figure_labels_.size() <= index) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    figures_->addWidget(label);
    figure_labels_.push_back(label);
  }
  QLabel* label = figure_labels_[index];
  if (label->font().bold() != figure.heading) {
    QFont font = label->font();
    font.setBold(figure.heading);
    label->setFont(font);
  }
  if (label->toolTip() != figure.explained) label->setToolTip(figure.explained);
  if (label->text() == figure.text) return;
  label->setText(figure.text);
  label->setAccessibleName(figure.text);
}

void LatencyHistoryWindow::ShowFigures() {
  // Two kinds of figures, under headings of their own: the row's figures count every probe of
  // the polling (they are the list's), while the chart holds only its last ten minutes or so.
  const QString whole_polling = QStringLiteral("Whole polling:");
  const QString whole_polling_explained =
      QStringLiteral(
          "Every probe since the host was first polled, as the list counts them. The list starts "
          "its counts again after %1 probes.")
          .arg(kProbeCountRestart - 1);
  std::vector<Figure> figures;
  auto figures_of = [](const RowHistory& h) {
    const RowStatistics& f = h.figures();
    const bool replied = f.replies != 0;
    struct {
      QString average, best, worst, loss;
    } t{replied ? Ms(f.AverageMs()) : QStringLiteral("-"),
        f.best_ms != 0xFFFFFFFFu ? Ms(f.best_ms) : QStringLiteral("-"),
        f.best_ms != 0xFFFFFFFFu ? Ms(f.worst_ms) : QStringLiteral("-"),
        f.probes_sent ? QString::number(f.LossPercent()) + QStringLiteral("%")
                      : QStringLiteral("-")};
    return t;
  };
  if (lines_.size() == 1 && lines_[0].history) {
    const RowHistory& h = *lines_[0].history;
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
    if (!lines_.empty()) figures.push_back({whole_polling, true, whole_polling_explained});
    for (const Line& line : lines_) {
      if (!line.history) continue;
      const auto t = figures_of(*line.history);
      figures.push_back({QStringLiteral("%1: average %2, best %3, worst %4, loss %5")
                             .arg(line.name, t.average, t.best, t.worst, t.loss)});
    }
  }
  if (lines_.empty()) figures.push_back({QStringLiteral("No probes yet: poll the host.")});
  figures.push_back({QStringLiteral("Triangles along the top mark lost probes.")});
  int64_t newest = 0;
  bool listed = false;
  for (const Line& line : lines_) {
    if (!line.history) continue;
    if (!line.history->samples().empty())
      newest = std::max(newest, line.history->samples().back().wall_ms);
    listed = listed || !line.history->detached();
  }
  if (newest) figures.push_back({QStringLiteral("Last probe: ") + TimeOf(newest)});
  if (newest && !listed) figures.push_back({QStringLiteral("No longer in the list.")});
  // A route's hops each have a line of figures: room for it in two lines or so.
  side_panel_->setFixedWidth(lines_.size() > 1 ? side_width_ * 3 / 2 : side_width_);
  for (size_t i = 0; i < figures.size(); ++i) SetFigure(i, figures[i]);
  for (size_t i = 0; i < figure_labels_.size(); ++i)
    figure_labels_[i]->setVisible(i < figures.size());
}

QImage LatencyHistoryWindow::ChartImage() const { return view_->grab().toImage(); }

void LatencyHistoryWindow::CopyImage() { QGuiApplication::clipboard()->setImage(ChartImage()); }

bool LatencyHistoryWindow::SavePng(const QString& path) const {
  return ChartImage().save(path, "PNG");
}

void LatencyHistoryWindow::SavePngAs() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save PNG"),
                                              QStringLiteral("latency-history.png"),
                                              QStringLiteral("PNG images (*.png)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  // A save that did not happen must not look as if it had.
  if (!SavePng(path))
    QMessageBox::warning(this, QStringLiteral("Save PNG"),
                         QStringLiteral("The chart could not be saved to %1.").arg(path));
}

}  // namespace zl
