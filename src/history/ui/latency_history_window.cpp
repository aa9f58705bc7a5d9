#include "history/ui/latency_history_window.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QSaveFile>
#include <QScatterSeries>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "history/ui/rating_bands.h"
#include "monitor/row_statistics.h"
#include "monitor/rtt_history.h"
#include "probe/rating_scale.h"
#include "record/process_run.h"
#include "record/record_csv.h"
#include "record/record_reader.h"
#include "record/record_tiers.h"
#include "record/series_match.h"

namespace zl {
namespace {

// The Host list's item data for the recorder (RangeSeries::lane) an item shows.
constexpr int kLaneRole = Qt::UserRole + 1;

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

// The ranges of the "Range" list: its texts and the spans of the record they show.
struct RangeChoice {
  const char* text;
  int64_t span_ms;  // 0: the live line
};
constexpr RangeChoice kRanges[] = {
    {"Live", 0},         {"1 hour", kHourMs}, {"6 hours", 6 * kHourMs},
    {"24 hours", kDayMs}, {"7 days", 7 * kDayMs}, {"30 days", 30 * kDayMs},
};
// The narrowest span a zoom shows.
constexpr int64_t kMinZoomMs = 10'000;
// How often a range that ends now reads the record again.
constexpr int64_t kRecordReadEveryMs = 10'000;
// The loss marks' colours, from none to the most (light to dark, so they read apart without
// telling hues apart), and where the Link Tests' marks sit below them.
const QColor kLossColours[kLossClassCount] = {QColor(0x1B, 0x9E, 0x77), QColor(0xFE, 0xE0, 0x8B),
                                              QColor(0xFD, 0xAE, 0x61), QColor(0xE3, 0x4A, 0x33),
                                              QColor(0x7F, 0x00, 0x00)};
constexpr double kLinkTestLevel = 0.88;
// The loss classes as the legend names them, short so that the legend fits under the chart.
constexpr const char* kLossLegend[kLossClassCount] = {"No loss", "0\u20132%", "2\u20135%",
                                                      "5\u201310%", "\u226510%"};

double MsOf(uint32_t us) { return us / 1000.0; }
// Three significant digits or so: a loopback's few microseconds read as 0.004 ms, not 0.00.
QString MsText(uint32_t us) {
  const int decimals = us < 1'000 ? 3 : us < 10'000 ? 2 : us < 100'000 ? 1 : 0;
  return QString::number(us / 1000.0, 'f', decimals) + QStringLiteral(" ms");
}
QString LocalTime(int64_t ms, const QString& format) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}
// A share of probes lost, with one decimal: never "0.0%" where a probe was lost.
QString ShareWithDecimal(double share) {
  if (share > 0 && share < 0.05) return QStringLiteral("<0.1%");
  return QString::number(share, 'f', 1) + QStringLiteral("%");
}
QString Percent(uint32_t part, uint32_t whole) {
  if (whole == 0) return QStringLiteral("-");
  const double share = 100.0 * part / whole;
  if (share != 0 && share < 10) return ShareWithDecimal(share);
  return QString::number(share, 'f', 0) + QStringLiteral("%");
}
// A row's loss beside the chart: the list's whole percent, which counts a loss under 1 % as 0 %;
// there, one decimal, so that the figures never read "0%" beside lost probes.
QString RowLossText(const RowStatistics& f) {
  if (f.probes_sent == 0) return QStringLiteral("-");
  const uint32_t lost = f.probes_sent - std::min(f.replies, f.probes_sent);
  if (lost != 0 && f.LossPercent() < 1) return ShareWithDecimal(100.0 * lost / f.probes_sent);
  return QString::number(f.LossPercent()) + QStringLiteral("%");
}
QString SpanText(int64_t ms) {
  if (ms % kDayMs == 0) return QStringLiteral("%1 d").arg(ms / kDayMs);
  if (ms % kHourMs == 0) return QStringLiteral("%1 h").arg(ms / kHourMs);
  if (ms % kMinuteMs == 0) return QStringLiteral("%1 min").arg(ms / kMinuteMs);
  return QStringLiteral("%1 s").arg(ms / 1000);
}

// The chart's time axis and round-trip axis, with the rating bands behind everything, named on
// the right. Returns the round-trip axis's top as shown.
struct Axes {
  QDateTimeAxis* time = nullptr;
  QValueAxis* ms = nullptr;
  double top = 0;
};
Axes AddAxesAndBands(QChart* chart, qint64 first, qint64 last, double top, const QString& format) {
  Axes axes;
  axes.time = new QDateTimeAxis;
  axes.time->setFormat(format);
  axes.time->setTitleText(QStringLiteral("Time"));
  axes.time->setTickCount(5);
  axes.time->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
  axes.ms = new QValueAxis;
  axes.ms->setTitleText(QStringLiteral("Round trip (ms)"));
  axes.ms->setLabelFormat(QStringLiteral("%d"));
  axes.ms->setRange(0, top);
  axes.ms->applyNiceNumbers();
  axes.top = axes.ms->max();
  auto* band_axis = new QCategoryAxis;
  band_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
  band_axis->setRange(0, axes.top);
  band_axis->setGridLineVisible(false);
  chart->addAxis(axes.time, Qt::AlignBottom);
  chart->addAxis(axes.ms, Qt::AlignLeft);
  chart->addAxis(band_axis, Qt::AlignRight);
  for (const RatingBand& band : RatingBands()) {
    if (band.from_ms >= axes.top) break;
    const double upper = std::min<double>(band.to_ms, axes.top);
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
    chart->addSeries(area);
    area->attachAxis(axes.time);
    area->attachAxis(axes.ms);
    band_axis->append(area->name(), upper);
  }
  return axes;
}

void Attach(QChart* chart, QAbstractSeries* series, const Axes& axes) {
  chart->addSeries(series);
  series->attachAxis(axes.time);
  series->attachAxis(axes.ms);
}

// Glyphs of the key, drawn in the colour of what they stand for.
constexpr char16_t kKeyLine[] = u"\u2501\u2501";    // ━━ a line
constexpr char16_t kKeyDashes[] = u"\u254D\u254D";  // ╍╍ a dashed line
constexpr char16_t kKeyDots[] = u"\u2509\u2509";    // ┉┉ a dotted line
constexpr char16_t kKeyTriangle[] = u"\u25B2";      // ▲ a lost probe
constexpr char16_t kKeySquare[] = u"\u25A0";        // ■ an interval's loss
constexpr char16_t kKeyStar[] = u"\u2605";          // ★ a Link Test
constexpr char16_t kKeyHatched[] = u"\u25A8";       // ▨ polling off
QString KeyGlyphOf(Qt::PenStyle style) {
  return QString::fromUtf16(style == Qt::DashLine  ? kKeyDashes
                            : style == Qt::DotLine ? kKeyDots
                                                   : kKeyLine);
}

// An area between two lines of points, which it owns.
QAreaSeries* Band(const QList<QPointF>& lower, const QList<QPointF>& upper) {
  auto* area = new QAreaSeries;
  auto* upper_line = new QLineSeries(area);
  upper_line->replace(upper);
  auto* lower_line = new QLineSeries(area);
  lower_line->replace(lower);
  area->setUpperSeries(upper_line);
  area->setLowerSeries(lower_line);
  area->setPen(Qt::NoPen);
  return area;
}

// The chart's key: wrapped text whose height follows its width. A window's minimum size does
// not ask a label how tall its wrapped lines are, so the key holds that height as its minimum
// (for the width it has), or a small window lays the key over the chart.
class KeyLabel : public QLabel {
 public:
  void Fit() {
    const int needed = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    if (needed != minimumHeight()) setMinimumHeight(needed);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Fit();
  }
};

}  // namespace

// The chart's view, which zooms into a span dragged across the plot (the record's ranges only)
// and goes back on a right click; the mouse over the plot shows the figures under it.
//
// The figures are a tooltip of the view's own, shown as the mouse moves. The view also answers
// the tooltip request that the application sends once the mouse rests: passed on, the chart's
// scene (whose items have no tooltips) would answer it with an empty one, which hides the
// figures just as the user stops to read them.
class LatencyHistoryWindow::ZoomView : public QChartView {
 public:
  using QChartView::QChartView;
  bool zoomable = false;
  // The span dragged, as shares of the plot's width (0 its left edge, 1 its right).
  std::function<void(double from, double to)> on_zoom;
  std::function<void()> on_back;
  // What the chart says of the point under the mouse (in the chart's own coordinates): its
  // figures, or nothing.
  std::function<QString(const QPointF&)> on_hover;

  // After a redraw: the figures under a mouse that has not moved, as the chart now has them.
  void RefreshHover() {
    if (hovering_) ShowHover(hover_at_, hover_global_);
  }

 protected:
  bool viewportEvent(QEvent* e) override {
    switch (e->type()) {
      case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(e);
        // Accepted: a tooltip is showing, the application has no other to show.
        e->setAccepted((!band_ || !band_->isVisible()) &&
                       ShowHover(help->pos(), help->globalPos()));
        return true;
      }
      case QEvent::Leave:
        HideHover();
        break;
      default:
        break;
    }
    return QChartView::viewportEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QRectF plot = chart()->plotArea();
    if (zoomable && e->button() == Qt::LeftButton && plot.contains(e->position())) {
      origin_ = e->position().x();
      if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, this);
      Stretch(origin_);
      band_->show();
      e->accept();
      return;
    }
    if (zoomable && e->button() == Qt::RightButton && on_back) {
      on_back();
      e->accept();
      return;
    }
    QChartView::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (band_ && band_->isVisible()) {
      Stretch(e->position().x());
      e->accept();
      return;
    }
    if (e->buttons() == Qt::NoButton)
      ShowHover(e->position().toPoint(), e->globalPosition().toPoint());
    QChartView::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (band_ && band_->isVisible() && e->button() == Qt::LeftButton) {
      band_->hide();
      const QRectF plot = chart()->plotArea();
      const double a = Clamp(origin_), b = Clamp(e->position().x());
      // A click, or a twitch of the mouse, is not a zoom.
      if (std::abs(b - a) >= 6 && plot.width() > 0 && on_zoom)
        on_zoom((std::min(a, b) - plot.left()) / plot.width(),
                (std::max(a, b) - plot.left()) / plot.width());
      e->accept();
      return;
    }
    QChartView::mouseReleaseEvent(e);
  }

 private:
  double Clamp(double x) const {
    const QRectF plot = chart()->plotArea();
    return std::clamp(x, plot.left(), plot.right());
  }
  void Stretch(double x) {
    const QRectF plot = chart()->plotArea();
    const double a = Clamp(origin_), b = Clamp(x);
    band_->setGeometry(QRectF(std::min(a, b), plot.top(), std::abs(b - a), plot.height()).toRect());
  }
  // Shows the figures at `at` (the viewport's coordinates); false where there are none.
  bool ShowHover(const QPoint& at, const QPoint& global) {
    hovering_ = true;
    hover_at_ = at;
    hover_global_ = global;
    const QString text =
        on_hover && chart()->plotArea().contains(at) ? on_hover(mapToScene(at)) : QString();
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(global, text, this);
    return !text.isEmpty();
  }
  void HideHover() {
    if (hovering_) QToolTip::hideText();
    hovering_ = false;
  }
  double origin_ = 0;
  QRubberBand* band_ = nullptr;
  // Where the mouse last was over the view, while it is.
  bool hovering_ = false;
  QPoint hover_at_, hover_global_;
};

LatencyHistoryWindow::LatencyHistoryWindow(const QString& subject, Source source, QWidget* parent)
    : HistoryWindow(parent, Qt::Window), source_(std::move(source)) {
  setAttribute(Qt::WA_DeleteOnClose);
  subject_ = subject;

  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  // The chart's own legend cuts its entries short where they do not fit in one row: the key
  // below the chart wraps instead.
  chart_->legend()->hide();
  ShowSubject(subject);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  zoom_ = new ZoomView(chart_);
  view_ = zoom_;
  zoom_->on_zoom = [this](double from, double to) {
    const double span = static_cast<double>(span_.to_ms - span_.from_ms);
    ZoomTo(span_.from_ms + static_cast<int64_t>(std::floor(from * span)),
           span_.from_ms + static_cast<int64_t>(std::ceil(to * span)));
  };
  zoom_->on_back = [this] { Back(); };
  zoom_->on_hover = [this](const QPointF& at) { return TextAt(at); };
  zoom_->viewport()->setMouseTracking(true);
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
  export_button_ = new QPushButton(QStringLiteral("&Export CSV..."));
  export_button_->setAccessibleName(QStringLiteral("Export CSV"));
  export_button_->setToolTip(QStringLiteral("Writes the record of the span shown as CSV."));
  export_button_->hide();
  connect(export_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::ExportCsvAs);
  side->addWidget(export_button_);
  side_width_ =
      std::max(copy_button_->sizeHint().width(),
               fontMetrics().horizontalAdvance(QStringLiteral("Replies: 32767 of 32767"))) +
      8;
  side_panel_->setFixedWidth(side_width_);

  // Above the chart, once the record is offered: whose record, which range, and back from a
  // zoom.
  record_bar_ = new QWidget;
  auto* bar = new QHBoxLayout(record_bar_);
  bar->setContentsMargins(0, 0, 0, 0);
  auto* host_label = new QLabel(QStringLiteral("H&ost:"));
  host_box_ = new QComboBox;
  host_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  host_box_->setMinimumContentsLength(16);
  host_box_->setAccessibleName(QStringLiteral("Host"));
  host_box_->setToolTip(QStringLiteral("Every host in the record of polling"));
  host_label->setBuddy(host_box_);
  auto* range_label = new QLabel(QStringLiteral("&Range:"));
  range_box_ = new QComboBox;
  range_box_->setAccessibleName(QStringLiteral("Range"));
  for (const RangeChoice& range : kRanges) range_box_->addItem(QString::fromUtf8(range.text));
  range_label->setBuddy(range_box_);
  back_button_ = new QPushButton(QStringLiteral("&Back"));
  back_button_->setAccessibleName(QStringLiteral("Back"));
  back_button_->setToolTip(
      QStringLiteral("Back to the span before the last zoom (Backspace, or a right click)"));
  back_button_->setEnabled(false);
  auto* hint = new QLabel(QStringLiteral("Drag across the chart to zoom in."));
  hint->setTextFormat(Qt::PlainText);
  bar->addWidget(host_label);
  bar->addWidget(host_box_);
  bar->addSpacing(12);
  bar->addWidget(range_label);
  bar->addWidget(range_box_);
  bar->addWidget(back_button_);
  bar->addSpacing(12);
  bar->addWidget(hint, 1);
  record_bar_->hide();
  connect(range_box_, &QComboBox::activated, this,
          [this](int index) { SetRange(static_cast<Range>(index)); });
  connect(host_box_, &QComboBox::activated, this, [this](int index) {
    SetRecordHost(host_box_->itemData(index).toByteArray().toStdString(),
                  host_box_->itemData(index, kLaneRole).toInt());
  });
  connect(back_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::Back);

  // Below everything, what the window last did with a file: where an export or an image went.
  status_ = new QLabel;
  status_->setTextFormat(Qt::PlainText);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setWordWrap(true);
  status_->hide();

  // The chart and its key, one picture for Copy Image and Save PNG.
  key_ = new KeyLabel;
  key_->setTextFormat(Qt::RichText);
  key_->setWordWrap(true);
  key_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  key_->hide();
  chart_area_ = new QWidget;
  auto* chart_column = new QVBoxLayout(chart_area_);
  chart_column->setContentsMargins(0, 0, 0, 0);
  chart_column->setSpacing(2);
  chart_column->addWidget(view_, 1);
  chart_column->addWidget(key_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(record_bar_);
  auto* body = new QHBoxLayout;
  body->addWidget(chart_area_, 1);
  body->addWidget(side_panel_);
  layout->addLayout(body, 1);
  layout->addWidget(status_);
  resize(760, 420);

  // Escape and Ctrl+W close the chart, as they close a viewer's window elsewhere on the desktop.
  auto* close_action = new QAction(QStringLiteral("Close"), this);
  close_action->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  close_action->setShortcutContext(Qt::WindowShortcut);
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  addAction(close_action);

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
  if (range_ != Range::kLive) {
    // A range that ends now follows the record as it grows; a zoomed span stays as it is.
    if (!zoomed_ && QDateTime::currentMSecsSinceEpoch() - last_read_ms_ >= kRecordReadEveryMs) {
      ReadRecord();
      RedrawRecord();
    }
    return;
  }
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

  ClearChart();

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

  const Axes axes = AddAxesAndBands(chart_, first, last, top, QStringLiteral("HH:mm:ss"));
  QDateTimeAxis* time_axis = axes.time;
  QValueAxis* ms_axis = axes.ms;
  const double shown_top = axes.top;
  record_chart_ = RecordChart{};
  zoom_->zoomable = false;
  live_span_ = TimeSpan{first, last};
  live_top_ = shown_top;

  const bool one = lines_.size() == 1;
  replies_drawn_ = 0;
  losses_drawn_ = 0;
  std::vector<KeyEntry> key;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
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
  }
  // With several hops the triangles have their lines' colours: one entry says "lost" for all.
  if (!lines_.empty())
    key.push_back({QString::fromUtf16(kKeyTriangle), Qt::black, QStringLiteral("Lost probe")});
  ShowKey(key);
  ShowFigures();
  zoom_->RefreshHover();
}

void LatencyHistoryWindow::ShowKey(const std::vector<KeyEntry>& entries) {
  // Rich text, so each glyph has its colour; the names are escaped, and wrap where the row is
  // full, so each is shown whole however long a hop's name is.
  QStringList shown, read;
  for (const KeyEntry& entry : entries) {
    shown << QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;%3")
                 .arg(entry.colour.name(), entry.glyph, entry.text.toHtmlEscaped());
    read << entry.text;
  }
  const QString text = shown.join(QStringLiteral("&nbsp;&nbsp;&nbsp; "));
  if (text == key_->text()) return;  // most redraws: the same entries
  key_texts_ = read;
  key_->setText(text);
  key_->setAccessibleName(QStringLiteral("Key: ") + read.join(QStringLiteral(", ")));
  key_->setVisible(!entries.empty());
  static_cast<KeyLabel*>(key_)->Fit();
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
        f.best_ms != 0xFFFFFFFFu ? Ms(f.worst_ms) : QStringLiteral("-"), RowLossText(f)};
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
  ApplyFigures(figures);
}

void LatencyHistoryWindow::ApplyFigures(const std::vector<Figure>& figures) {
  for (size_t i = 0; i < figures.size(); ++i) SetFigure(i, figures[i]);
  for (size_t i = 0; i < figure_labels_.size(); ++i)
    figure_labels_[i]->setVisible(i < figures.size());
}

QImage LatencyHistoryWindow::ChartImage() const { return chart_area_->grab().toImage(); }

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
  if (!SavePng(path)) {
    QMessageBox::warning(this, QStringLiteral("Save PNG"),
                         QStringLiteral("The chart could not be saved to %1.").arg(path));
    return;
  }
  ShowStatus(QStringLiteral("The chart was saved to %1").arg(WhereText(path)));
}

QString LatencyHistoryWindow::WhereText(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

void LatencyHistoryWindow::ShowStatus(const QString& text) {
  status_->setText(text);
  status_->setAccessibleName(text);
  status_->setVisible(!text.isEmpty());
}

void LatencyHistoryWindow::keyPressEvent(QKeyEvent* event) {
  // Backspace goes back from a zoom, wherever the focus is (no control here takes it).
  if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier &&
      !back_.empty()) {
    Back();
    event->accept();
    return;
  }
  HistoryWindow::keyPressEvent(event);
}

void LatencyHistoryWindow::ShowRecord(const std::string& record_path, const std::string& host,
                                      bool live) {
  record_path_ = record_path;
  record_host_ = host;
  record_lane_ = 0;
  follow_own_lane_ = live;
  live_host_ = live ? host : std::string();
  record_bar_->show();
  export_button_->show();
  FillHostBox();
  if (!live) ShowSubject(QString::fromUtf8(record_host_.data(), record_host_.size()));
  SetRange(live ? Range::kLive : Range::kDay);
}

void LatencyHistoryWindow::ShowSubject(const QString& subject) {
  setWindowTitle(QStringLiteral("Latency History - ") + subject);
  setAccessibleName(windowTitle());
  // A copied or saved image names its host or route by itself.
  chart_->setTitle(subject);
}

void LatencyHistoryWindow::FillHostBox() {
  // By the names the record offers: the entries chosen in the drop-down, and the rows' names
  // of hosts polled for no entry (the hops of a trace); each host once for every recorder that
  // recorded it beside another.
  std::vector<std::pair<std::string, int>> hosts;  // name, lanes
  RecordReader reader;
  if (reader.Open(record_path_, RecordReadMode::kBesideWriter) == RecordOpenResult::kOk)
    if (auto recorded = reader.Hosts())
      for (const RecordedHost& h : *recorded) hosts.emplace_back(h.host, h.lanes);
  // Without a host of its own, the window shows the first recorded one.
  if (record_host_.empty() && !hosts.empty()) record_host_ = hosts.front().first;
  for (const std::string& own : {live_host_, record_host_})
    if (!own.empty() &&
        std::none_of(hosts.begin(), hosts.end(), [&](const auto& h) { return h.first == own; }))
      hosts.emplace_back(own, 1);
  host_box_->clear();
  for (const auto& [host, lanes] : hosts) {
    for (int lane = 0; lane < lanes; ++lane) {
      // The text is for people (bytes that are not UTF-8 show as replacement characters); the
      // item's data keeps the host's own bytes, which the record is asked for.
      QString text = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
      if (lane > 0) text += QStringLiteral(" [%1]").arg(QString::fromStdString(RecorderName(lane)));
      host_box_->addItem(text, QByteArray(host.data(), static_cast<qsizetype>(host.size())));
      host_box_->setItemData(host_box_->count() - 1, lane, kLaneRole);
      if (host == record_host_ && lane == record_lane_)
        host_box_->setCurrentIndex(host_box_->count() - 1);
    }
  }
}

void LatencyHistoryWindow::ReadOwnLane(RecordReader& reader) {
  // A polled row's chart shows what this program recorded of it, also where another program
  // recorded the host beside it (and did so first).
  const auto own = reader.LaneOf(record_host_, ProcessRun());
  if (!own || *own == record_lane_) return;
  record_lane_ = *own;
  for (int i = 0; i < host_box_->count(); ++i)
    if (host_box_->itemData(i).toByteArray().toStdString() == record_host_ &&
        host_box_->itemData(i, kLaneRole).toInt() == record_lane_)
      host_box_->setCurrentIndex(i);
}

void LatencyHistoryWindow::SetRecordHost(const std::string& host, int lane) {
  record_host_ = host;
  record_lane_ = lane;
  follow_own_lane_ = false;  // the user's choice
  const bool own = !live_host_.empty() && host == live_host_;
  QString subject = own ? subject_ : QString::fromUtf8(host.data(), host.size());
  // A copied or saved image of another recorder's probes says whose they are.
  if (lane > 0) subject += QStringLiteral(" [%1]").arg(QString::fromStdString(RecorderName(lane)));
  ShowSubject(subject);
  SetRange(range_ == Range::kLive && !own ? Range::kDay : range_);
}

void LatencyHistoryWindow::SetRange(Range range) {
  const bool live_offered = !live_host_.empty() && record_host_ == live_host_;
  if (range == Range::kLive && !live_offered && !record_path_.empty()) range = Range::kDay;
  range_ = range;
  if (auto* items = qobject_cast<QStandardItemModel*>(range_box_->model()))
    if (QStandardItem* live = items->item(0)) live->setEnabled(live_offered);
  range_box_->setCurrentIndex(static_cast<int>(range));
  back_.clear();
  zoomed_ = false;
  back_button_->setEnabled(false);
  if (range == Range::kLive) {
    lines_.clear();  // the live line is drawn afresh
    drawn_revisions_.clear();
    if (source_) lines_ = source_();
    Redraw();
    return;
  }
  ReadRecord();
  RedrawRecord();
}

void LatencyHistoryWindow::ZoomTo(int64_t from_ms, int64_t to_ms) {
  if (range_ == Range::kLive) return;
  if (to_ms - from_ms < kMinZoomMs) {
    const int64_t middle = from_ms + (to_ms - from_ms) / 2;
    from_ms = middle - kMinZoomMs / 2;
    to_ms = from_ms + kMinZoomMs;
  }
  back_.push_back({span_, zoomed_});
  zoomed_ = true;
  span_ = TimeSpan{from_ms, to_ms};
  back_button_->setEnabled(true);
  ReadRecord();
  RedrawRecord();
}

void LatencyHistoryWindow::Back() {
  if (back_.empty()) return;
  std::tie(span_, zoomed_) = back_.back();
  back_.pop_back();
  back_button_->setEnabled(!back_.empty());
  ReadRecord();
  RedrawRecord();
}

void LatencyHistoryWindow::ReadRecord() {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  last_read_ms_ = now;
  if (!zoomed_) span_ = TimeSpan{now - kRanges[static_cast<int>(range_)].span_ms, now};
  record_problem_.clear();
  RecordRange range;
  range.from_ms = span_.from_ms;
  range.to_ms = span_.to_ms;
  RecordReader reader;
  const RecordOpenResult opened = reader.Open(record_path_, RecordReadMode::kBesideWriter);
  if (opened == RecordOpenResult::kMissing) {
    record_problem_ = QStringLiteral("Nothing is recorded yet: the record starts with polling.");
  } else if (opened != RecordOpenResult::kOk) {
    record_problem_ = QStringLiteral("The record could not be read: ") +
                      QString::fromStdString(reader.ErrorMessage());
  } else {
    if (follow_own_lane_) ReadOwnLane(reader);
    if (auto read = reader.Range(record_host_, span_.from_ms, span_.to_ms,
                                 ChartDetailFor(span_.to_ms - span_.from_ms), record_lane_))
      range = std::move(*read);
    else
      record_problem_ = QStringLiteral("The record could not be read: ") +
                        QString::fromStdString(reader.ErrorMessage());
  }
  // About one interval for every two pixels of the chart's width.
  const int intervals = std::clamp(view_->width() / 2, 120, 900);
  record_chart_ = BuildRecordChart(range, intervals);
}

void LatencyHistoryWindow::ClearChart() {
  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
}

void LatencyHistoryWindow::RedrawRecord() {
  ++redraws_;
  ClearChart();
  zoom_->zoomable = true;
  const RecordChart& rc = record_chart_;
  const int64_t span = rc.to_ms - rc.from_ms;
  uint32_t worst_us = 0;
  for (const IntervalSummary& i : rc.intervals)
    worst_us = std::max({worst_us, i.p90_us.value_or(0), i.p50_us.value_or(0)});
  const double top = std::max(kMinTopMs, std::ceil(MsOf(worst_us) * 1.15 / 50.0) * 50.0);
  const QString format = span <= 10 * kMinuteMs   ? QStringLiteral("HH:mm:ss")
                         : span <= 36 * kHourMs ? QStringLiteral("HH:mm")
                                                : QStringLiteral("d MMM HH:mm");
  const Axes axes = AddAxesAndBands(chart_, rc.from_ms, rc.to_ms, top, format);

  std::vector<KeyEntry> key;
  // Where polling was off for an interval or longer: hatched, so "nothing" reads as nothing.
  bool gap_named = false;
  for (const TimeSpan& gap : rc.stops) {
    auto* area = Band({QPointF(gap.from_ms, 0), QPointF(gap.to_ms, 0)},
                      {QPointF(gap.from_ms, axes.top), QPointF(gap.to_ms, axes.top)});
    area->setName(QStringLiteral("Polling off"));
    area->setBrush(QBrush(QColor(0x90, 0x90, 0x90), Qt::BDiagPattern));
    Attach(chart_, area, axes);
    if (!gap_named)
      key.push_back({QString::fromUtf16(kKeyHatched), QColor(0x70, 0x70, 0x70), area->name()});
    gap_named = true;
  }

  // Per interval: the spread as smoke, darker toward the median, and the median as a line.
  // Each run of intervals that follow one another is drawn apart, and so is each stretch of
  // one in which some probe came back: nothing is drawn across a gap or a total loss.
  const QColor line_colour = kLineColours[0];
  QColor outer = line_colour, inner = line_colour;
  outer.setAlpha(48);
  inner.setAlpha(96);
  bool named = false;
  replies_drawn_ = 0;
  losses_drawn_ = 0;
  for (const RecordChart::Run& run : rc.runs) {
    size_t i = run.first;
    while (i <= run.last) {
      QList<QPointF> p10, p25, p50, p75, p90;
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
        const bool last = i == run.last || !rc.intervals[i + 1].p50_us;
        if (alone) add(in.start_ms);
        if (!alone && !last) add(in.start_ms + in.length_ms / 2);
        if (last) add(in.start_ms + in.length_ms);
        replies_drawn_ += static_cast<int>(in.count - in.lost);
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
        for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(spread),
                                        static_cast<QAbstractSeries*>(middle),
                                        static_cast<QAbstractSeries*>(median)})
          Attach(chart_, series, axes);
        if (!named) key.push_back({QString::fromUtf16(kKeyLine), line_colour, median->name()});
        named = true;
      }
      while (i <= run.last && !rc.intervals[i].p50_us) ++i;  // every probe lost
    }
  }

  // Each interval's loss, as a mark along the top coloured by the share lost.
  QList<QPointF> marks[kLossClassCount];
  for (const IntervalSummary& in : rc.intervals) {
    marks[static_cast<int>(LossClassOf(in.lost, in.count))].append(
        QPointF(in.start_ms + in.length_ms / 2, axes.top * kLostLevel));
    losses_drawn_ += static_cast<int>(in.lost);
  }
  for (int c = 0; c < kLossClassCount; ++c) {
    if (marks[c].isEmpty()) continue;
    auto* loss = new QScatterSeries;
    loss->setName(QString::fromUtf8(kLossLegend[c]));
    loss->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    loss->setMarkerSize(8);
    loss->setColor(kLossColours[c]);
    loss->setBorderColor(QColor(0x40, 0x40, 0x40));
    loss->replace(marks[c]);
    Attach(chart_, loss, axes);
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
    for (size_t t = 0; t < rc.link_tests.size(); ++t)
      tests->setPointConfiguration(static_cast<int>(t), QXYSeries::PointConfiguration::Color,
                                   RatingMarkColour(rc.link_tests[t].rating));
    Attach(chart_, tests, axes);
    key.push_back({QString::fromUtf16(kKeyStar), QColor(0x33, 0x33, 0x33),
                   QStringLiteral("Link Test, in its rating's colour")});
  }
  ShowKey(key);
  ShowRecordFigures();
  zoom_->RefreshHover();
}

QString LatencyHistoryWindow::TextAt(const QPointF& at) const {
  if (range_ == Range::kLive) return LiveTextAt(at);
  const QRectF plot = chart_->plotArea();
  const RecordChart& rc = record_chart_;
  if (plot.width() <= 0 || plot.height() <= 0 || rc.to_ms <= rc.from_ms) return {};
  const double ms_per_pixel = (rc.to_ms - rc.from_ms) / plot.width();
  const double time = rc.from_ms + (at.x() - plot.left()) * ms_per_pixel;
  // A Link Test's star first, within a few pixels of the mouse.
  const double star_y = plot.top() + plot.height() * (1 - kLinkTestLevel);
  for (size_t t = 0; t < rc.link_tests.size(); ++t)
    if (std::abs(rc.link_tests[t].time_ms - time) <= 8 * ms_per_pixel &&
        std::abs(at.y() - star_y) <= 8)
      return LinkTestText(t);
  return IntervalText(ChartIntervalAt(rc, static_cast<int64_t>(time)));
}

QString LatencyHistoryWindow::LiveTextAt(const QPointF& at) const {
  const QRectF plot = chart_->plotArea();
  const int64_t span = live_span_.to_ms - live_span_.from_ms;
  if (plot.width() <= 0 || plot.height() <= 0 || span <= 0 || live_top_ <= 0) return {};
  const double ms_per_pixel = span / plot.width();
  const double time = live_span_.from_ms + (at.x() - plot.left()) * ms_per_pixel;
  auto y_of = [&](double ms) { return plot.bottom() - plot.height() * ms / live_top_; };
  // Of each line, the probe nearest the mouse's time; of those, the one nearest the mouse's
  // height: with several hops, the line pointed at. A lost probe sits where its triangle does.
  const Line* chosen = nullptr;
  const RttSample* probe = nullptr;
  double chosen_distance = 0;
  for (const Line& line : lines_) {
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
    const double y = y_of(nearest->lost ? live_top_ * kLostLevel : nearest->rtt_ms);
    const double distance = std::abs(y - at.y());
    if (!chosen || distance < chosen_distance) {
      chosen = &line;
      probe = &*nearest;
      chosen_distance = distance;
    }
  }
  if (!probe) return {};
  QStringList lines;
  if (lines_.size() > 1) lines << chosen->name;
  lines << LocalTime(probe->wall_ms, QStringLiteral("ddd d MMM HH:mm:ss"));
  lines << (probe->lost ? QStringLiteral("Lost")
                        : QStringLiteral("Round trip: ") + Ms(probe->rtt_ms));
  return lines.join(QLatin1Char('\n'));
}

QString LatencyHistoryWindow::IntervalText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= record_chart_.intervals.size()) return {};
  const IntervalSummary& in = record_chart_.intervals[static_cast<size_t>(index)];
  const QString when = QStringLiteral("ddd d MMM HH:mm:ss");
  QStringList lines;
  lines << LocalTime(in.start_ms, when) + QStringLiteral(" to ") +
               LocalTime(in.start_ms + in.length_ms, QStringLiteral("HH:mm:ss"));
  lines << QStringLiteral("Probes: %1, lost: %2 (%3)")
               .arg(in.count)
               .arg(in.lost)
               .arg(Percent(in.lost, in.count));
  if (in.p50_us) {
    lines << QStringLiteral("Median: ") + MsText(*in.p50_us);
    lines << QStringLiteral("10th to 90th percentile: %1 to %2")
                 .arg(MsText(*in.p10_us), MsText(*in.p90_us));
    lines << QStringLiteral("Best: %1, worst: %2").arg(MsText(*in.min_us), MsText(*in.max_us));
  }
  return lines.join(QLatin1Char('\n'));
}

QString LatencyHistoryWindow::LinkTestText(size_t index) const {
  if (index >= record_chart_.link_tests.size()) return {};
  const LinkTestEntry& test = record_chart_.link_tests[index];
  QString text = QStringLiteral("Link Test, %1\n%2 (%3): %4")
                     .arg(LocalTime(test.time_ms, QStringLiteral("ddd d MMM HH:mm:ss")),
                          QString::fromUtf8(test.host.data(), test.host.size()),
                          QString::fromUtf8(test.address.data(), test.address.size()),
                          QString::fromStdString(RatingName(test.rating)));
  if (test.report) text += QStringLiteral("\nIt wrote a report.");
  return text;
}

void LatencyHistoryWindow::ShowRecordFigures() {
  const RecordChart& rc = record_chart_;
  std::vector<Figure> figures;
  figures.push_back({QStringLiteral("In the range:"), true,
                     QStringLiteral("What the record of polling holds of the span shown.")});
  figures.push_back({LocalTime(rc.from_ms, QStringLiteral("d MMM HH:mm")) +
                     QStringLiteral(" to ") +
                     LocalTime(rc.to_ms, QStringLiteral("d MMM HH:mm"))});
  if (!record_problem_.isEmpty()) {
    figures.push_back({record_problem_});
  } else if (rc.empty()) {
    figures.push_back({QStringLiteral("Nothing recorded of this host in the range.")});
  } else {
    uint32_t count = 0, lost = 0;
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
    figures.push_back(
        {QStringLiteral("Worst: ") + (worst ? MsText(*worst) : QStringLiteral("-"))});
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
  side_panel_->setFixedWidth(side_width_);
  ApplyFigures(figures);
}

bool LatencyHistoryWindow::ExportCsv(const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  TimeSpan span = span_;
  if (range_ == Range::kLive) {
    // The live line's span: its first probe until now.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    span = TimeSpan{now - kHourMs, now + 1};
    for (const Line& line : lines_)
      if (line.history && !line.history->samples().empty())
        span.from_ms = std::min(span.from_ms, line.history->samples().front().wall_ms);
  }
  RecordReader reader;
  const RecordOpenResult opened = reader.Open(record_path_, RecordReadMode::kBesideWriter);
  if (opened == RecordOpenResult::kMissing) return fail(QStringLiteral("nothing is recorded yet"));
  if (opened != RecordOpenResult::kOk)
    return fail(QString::fromStdString(reader.ErrorMessage()));
  auto range =
      reader.Range(record_host_, span.from_ms, span.to_ms, RangeDetail::kFinest, record_lane_);
  if (!range) return fail(QString::fromStdString(reader.ErrorMessage()));
  const std::string csv = RecordCsv(*range);
  // What the user polled, and when, is theirs: a new file is made 0600 (one that is there keeps
  // its mode, which QSaveFile carries over).
  const bool made = !QFileInfo::exists(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  if (made && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return fail(file.errorString());
  if (file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()))
    return fail(file.errorString());
  if (!file.commit()) return fail(file.errorString());
  return true;
}

void LatencyHistoryWindow::ExportCsvAs() {
  QString name = QString::fromUtf8(record_host_.data(), record_host_.size());
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-')) c = QLatin1Char('_');
  if (name.isEmpty()) name = QStringLiteral("record");
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export CSV"),
      name + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmm")) +
          QStringLiteral(".csv"),
      QStringLiteral("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
  QString why;
  if (!ExportCsv(path, &why)) {
    QMessageBox::warning(this, QStringLiteral("Export CSV"),
                         QStringLiteral("The record could not be written to %1: %2.")
                             .arg(path, why));
    return;
  }
  ShowStatus(
      QStringLiteral("The record of the span shown was exported to %1").arg(WhereText(path)));
}

}  // namespace zl
