/*
 * Paints a route's lanes on one time axis and turns the mouse and keys into cursor moves, zooms
 * and steps back. Chart, marks and cursor are read afresh from the view at every paint; only the
 * label width and the drag are kept here. Fit measures the labels, and both the painting and the
 * mapping between pixels and times build on the width it leaves, so it has to run again when the
 * chart or the font changes. Input goes out through the view's cursor methods and callbacks, and
 * nothing here alters the chart.
 */
#include "history/ui/route_lanes.h"

#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "history/ui/chart_frame.h"
#include "history/ui/route_history_view.h"
#include "history/ui/route_hop_text.h"
#include "record/record_chart.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

const QColor kCursorColour(0x20, 0x20, 0x20);
constexpr int kNiceSteps[] = {1, 2, 5};

// The top of every lane's round-trip scale: the route's highest 90th percentile, rounded up to
// 1, 2 or 5 times a power of ten, and 10 ms at least.
uint32_t ScaleTopUs(const RouteChart& chart) {
  // Cells without a 90th percentile don't count, so a chart with no answers keeps 0 here and gets
  // the 10 ms scale.
  uint32_t most = 0;
  for (const RouteLane& lane : chart.lanes)
    for (const RouteCell& cell : lane.cells)
      if (cell.summary.p90_us) most = std::max(most, *cell.summary.p90_us);
  uint64_t top = 1000;
  // Steps run 1, 2, 5, 10, 20, 50 ms and so on: a highest value of 23,400 us passes over 20,000
  // and stops at 50,000. The search is in 64 bits because the step above the largest 32-bit value
  // is 5,000,000,000, which is then cut to UINT32_MAX.
  for (uint64_t power = 1000;; power *= 10) {
    for (int step : kNiceSteps) {
      top = power * static_cast<uint64_t>(step);
      if (top >= most && top >= 10'000)
        return static_cast<uint32_t>(std::min<uint64_t>(top, UINT32_MAX));
    }
  }
}

// What is left out of a lane too low for every line of its label.
QString MoreText(qsizetype left_out) { return QStringLiteral("  (+%1)").arg(left_out); }

}  // namespace

// How the lanes are used, for assistive technology (after the cursor's time).
QString LanesHelp() {
  return QStringLiteral(
      "Click or use the arrow keys to put the time cursor on an interval; the table beside "
      "gives every hop's figures there. Drag to zoom in, right click or Backspace to go back.");
}

RouteLanes::RouteLanes(RouteHistoryView* view) : view_(view) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends moves only while a button is held, and the hover text would not
  // follow a free mouse.
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Route: round trips of every hop over time"));
  setAccessibleDescription(LanesHelp());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

int RouteLanes::HeaderHeight() const { return fontMetrics().height() + 4; }

int RouteLanes::AxisHeight() const { return fontMetrics().height() + 8; }

int RouteLanes::MinLane() const { return fontMetrics().height() + 3; }

int RouteLanes::MaxLane() const { return 4 * fontMetrics().height() + 8; }

int RouteLanes::LabelWidth() const { return label_width_; }

// Sets the label column and the least size from the chart's present lanes. Painting doesn't
// measure the labels again, so after a change of lanes the old width would stay until this runs.
void RouteLanes::Fit() {
  const QFontMetrics fm = fontMetrics();
  // Each line is measured with a two-digit "(+99)" behind it, so that the count added to a
  // shortened label still fits the column.
  int widest = fm.horizontalAdvance(QStringLiteral("Hop, address, name"));
  for (const RouteLane& lane : view_->chart_.lanes)
    for (const QString& line : LabelLines(lane))
      widest = std::max(widest, fm.horizontalAdvance(line + MoreText(99)));
  // Every line whole up to 44 characters or so; a name longer still is elided (the hover text
  // and the table give it whole).
  label_width_ = std::clamp(widest + 12, 8 * fm.averageCharWidth(), 44 * fm.averageCharWidth());
  const int lanes = static_cast<int>(view_->chart_.lanes.size());
  // An empty chart is given the height of one lane, which leaves room for the message painted in
  // place of the lanes.
  setMinimumHeight(HeaderHeight() + AxisHeight() + std::max(lanes, 1) * MinLane());
  setMinimumWidth(label_width_ + 24 * fm.averageCharWidth());
  // The scroll area scrolls up and down only: it is as wide as the lanes need at least.
  if (auto* area = view_->lanes_area_) area->setMinimumWidth(minimumWidth());
  updateGeometry();
  update();
}

// Worked out from the current height at each call, so painting and hit testing agree after a
// resize with nothing to invalidate.
LaneLayout RouteLanes::Layout() const {
  return LayOutLanes(static_cast<int>(view_->chart_.lanes.size()),
                     height() - HeaderHeight() - AxisHeight(), MinLane(), MaxLane());
}

// The rectangle spans the whole widget, label column included; the plot's part of it lies between
// PlotLeft and PlotRight.
QRect RouteLanes::LaneRect(int lane) const {
  const LaneLayout layout = Layout();
  return QRect(0, HeaderHeight() + lane * layout.lane_height, width(), layout.lane_height);
}

int RouteLanes::PlotLeft() const { return label_width_ + 4; }

int RouteLanes::PlotRight() const { return width() - 8; }

// Not clamped: a time outside the chart's range lands outside the plot, and callers that need an
// edge clamp it themselves. With a range of 60,000 ms and a plot from x 100 to 700, the time
// 15,000 ms after the start is at 250. The divisor of at least 1 covers an empty range.
double RouteLanes::XOf(int64_t ms) const {
  const RouteChart& c = view_->chart_;
  const double share = double(ms - c.from_ms) / double(std::max<int64_t>(1, c.to_ms - c.from_ms));
  return PlotLeft() + share * (PlotRight() - PlotLeft());
}

// The inverse of XOf, also unclamped. The floor keeps rounding toward the earlier time left of the
// plot too, where the share is negative and a plain cast would round the other way.
int64_t RouteLanes::TimeAt(int x) const {
  const RouteChart& c = view_->chart_;
  const double share = double(x - PlotLeft()) / std::max(1, PlotRight() - PlotLeft());
  return c.from_ms + static_cast<int64_t>(std::floor(share * double(c.to_ms - c.from_ms)));
}

// Clamped, unlike TimeAt, so a drag that starts on the labels or ends outside the widget zooms
// from or to the plot's edge.
double RouteLanes::ShareAt(int x) const {
  return std::clamp(double(x - PlotLeft()) / std::max(1, PlotRight() - PlotLeft()), 0.0, 1.0);
}

// The layout counts from the top of the first lane, hence the header's height taken off first.
int RouteLanes::LaneAt(int y) const {
  return Layout().LaneAt(y - HeaderHeight(), static_cast<int>(view_->chart_.lanes.size()));
}

bool RouteLanes::InPlot(const QPoint& at) const {
  return at.x() >= PlotLeft() && at.x() <= PlotRight();
}

void RouteLanes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

void RouteLanes::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() == Qt::RightButton) {
    if (view_->on_back) view_->on_back();
    return;
  }
  if (e->button() == Qt::LeftButton) {
    // Both ends start at the same x, so a press without a move measures 0 pixels and counts as a
    // click on release.
    drag_from_ = drag_to_ = e->position().toPoint().x();
    dragging_ = true;
  }
}

void RouteLanes::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (dragging_) {
    drag_to_ = at.x();
    update();
  }
  // The text is looked up during a drag as well, so the figures keep following the mouse while the
  // zoom band grows.
  const QString text = view_->TextAt(at);
  if (text.isEmpty())
    QToolTip::hideText();
  else  // names from the record are text, never markup: escaped, the lines kept
    QToolTip::showText(
        e->globalPosition().toPoint(),
        QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped()), this);
}

void RouteLanes::mouseReleaseEvent(QMouseEvent* e) {
  // A release counts only after a left press here; releasing another button during a drag leaves
  // the drag running.
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  drag_to_ = e->position().toPoint().x();
  update();
  // Five pixels or more is a zoom, less is a click. The two ends are sorted, so dragging leftwards
  // gives the same span as dragging rightwards.
  if (std::abs(drag_to_ - drag_from_) >= 5) {
    const double a = ShareAt(drag_from_), b = ShareAt(drag_to_);
    if (view_->on_zoom) view_->on_zoom(std::min(a, b), std::max(a, b));
    return;
  }
  // A click on the label column only takes the focus; the cursor moves for clicks within the
  // plot's width.
  if (InPlot(e->position().toPoint())) view_->SetCursorTime(TimeAt(drag_to_));
}

void RouteLanes::keyPressEvent(QKeyEvent* e) {
  const int all = view_->chart_.intervals;
  switch (e->key()) {
    case Qt::Key_Left:
      view_->StepCursor(e->modifiers() & Qt::ShiftModifier ? -10 : -1);
      break;
    case Qt::Key_Right:
      view_->StepCursor(e->modifiers() & Qt::ShiftModifier ? 10 : 1);
      break;
    case Qt::Key_PageUp:
      // A page is a tenth of the chart, and one interval at least: 240 intervals move by 24, while
      // 7 would give 0 without the lower bound.
      view_->StepCursor(-std::max(1, all / 10));
      break;
    case Qt::Key_PageDown:
      view_->StepCursor(std::max(1, all / 10));
      break;
    case Qt::Key_Home:
      view_->SetCursorInterval(0);
      break;
    case Qt::Key_End:
      view_->SetCursorInterval(all - 1);
      break;
    default:
      // Keys not used here go to the base class, which leaves them for the parent widget;
      // accepting them would swallow the window's own keys.
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}

void RouteLanes::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The cursor's line is drawn thicker while the lanes have the focus, so gaining it needs a
  // repaint, and so does losing it.
  update();
}

void RouteLanes::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

// Draws from back to front: the lanes first, then the gaps, route changes and cursor across all of
// them, then the axis and the drag's band. Each later layer covers the earlier ones, so moving a
// step changes what stays visible.
void RouteLanes::Paint(QPainter& p) {
  const RouteChart& c = view_->chart_;
  const RouteChartMarks& marks = view_->marks_;
  const QFontMetrics fm = fontMetrics();
  p.fillRect(rect(), palette().base());
  p.setPen(palette().text().color());
  const int header = HeaderHeight();
  p.drawText(QRect(4, 0, label_width_, header), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Hop, address, name"));
  const uint32_t top_us = ScaleTopUs(c);
  p.drawText(QRect(PlotLeft(), 0, PlotRight() - PlotLeft(), header),
             Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Each lane: 0 to %1").arg(MsText(top_us)));
  // Leaves before any lane geometry is used; the view's own problem text, if there is one, takes
  // the place of the general message.
  if (c.lanes.empty()) {
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
               view_->problem_.isEmpty() ? QStringLiteral("Nothing of this route is recorded.")
                                         : view_->problem_);
    return;
  }
  const LaneLayout layout = Layout();
  const int lh = layout.lane_height;
  const double x_left = PlotLeft(), x_right = PlotRight();
  const QColor line_colour = kLineColours[0];
  QColor outer = line_colour, inner = line_colour;
  outer.setAlpha(45);
  inner.setAlpha(95);

  for (size_t l = 0; l < c.lanes.size(); ++l) {
    const RouteLane& lane = c.lanes[l];
    const QRect r = LaneRect(static_cast<int>(l));
    if (l % 2 == 1) p.fillRect(r, palette().alternateBase());
    // The label: the hop and its addresses, its names below where the lane has room.
    p.setPen(palette().text().color());
    const QRect label(4, r.top(), label_width_ - 8, r.height());
    // As many of its lines as the lane has room for; the last one shown says how many more
    // the hover text and the table give.
    const QStringList lines = LabelLines(lane);
    // With 16-pixel text a 50-pixel lane has room for 3 lines; of a label of 5, three are drawn
    // and the third ends in "(+2)". One line is drawn even in a lane that is too low.
    const qsizetype room = std::max(1, (r.height() - 2) / fm.height());
    const qsizetype shown = lines.size() <= room ? lines.size() : room;
    const int top = r.top() + (r.height() - static_cast<int>(shown) * fm.height()) / 2;
    for (qsizetype i = 0; i < shown; ++i) {
      QString line = lines[i];
      if (i == shown - 1 && shown < lines.size()) line += MoreText(lines.size() - shown);
      p.drawText(
          QRect(label.left(), top + static_cast<int>(i) * fm.height(), label.width(), fm.height()),
          Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(line, Qt::ElideRight, label.width()));
    }
    // The plot: a band for the loss marks at the top, the round trips below it.
    const int mark_h = std::max(3, lh / 6);
    const double plot_top = r.top() + mark_h + 2, plot_bottom = r.bottom() - 1;
    // Pixel rows grow downwards, so 0 us lies at the plot's bottom and the scale's top at its
    // upper edge; anything slower is held at that edge. The scale is 10,000 us at least, so the
    // division is sound.
    auto y_of = [&](uint32_t us) {
      return plot_bottom - std::min(1.0, double(us) / top_us) * (plot_bottom - plot_top);
    };
    p.setPen(QColor(0xD0, 0xD0, 0xD0));
    p.drawLine(QPointF(x_left, r.bottom()), QPointF(x_right, r.bottom()));
    const RouteMarks* at = nullptr;
    std::optional<QPointF> last;
    for (int i = 0; i < c.intervals; ++i) {
      const RouteCell& cell = lane.cells[static_cast<size_t>(i)];
      // The marks may cover fewer intervals than the chart. Intervals beyond them are drawn in the
      // ordinary colours, with no verdict applied.
      at = i < static_cast<int>(marks.intervals.size()) ? &marks.intervals[static_cast<size_t>(i)]
                                                        : nullptr;
      if (cell.empty()) {
        // Forgetting the last point breaks the median line here, so it never bridges an interval
        // without data.
        last.reset();
        continue;
      }
      // Intervals at the ends are cut to the plot, and one narrower than a pixel still gets a full
      // pixel of width.
      const double x0 = std::max(x_left, XOf(c.IntervalStart(i)));
      const double x1 = std::min(x_right, XOf(c.IntervalStart(i + 1)));
      const double w = std::max(1.0, x1 - x0);
      const IntervalSummary& s = cell.summary;
      const bool slow = at && at->delay[l] == HopVerdict::kSlowAnswers;
      // The 25th and 75th percentiles are read without a check of their own, so a summary that has
      // the 10th and 90th must have them as well.
      if (s.p10_us && s.p90_us) {
        QColor o = slow ? kRouteGreyed : outer, n = slow ? kRouteGreyed : inner;
        // The grey is an opaque colour; it takes over the bands' transparency so that the inner
        // band still stands out from the outer.
        o.setAlpha(outer.alpha());
        n.setAlpha(inner.alpha());
        p.fillRect(QRectF(x0, y_of(*s.p90_us), w, y_of(*s.p10_us) - y_of(*s.p90_us) + 1), o);
        p.fillRect(QRectF(x0, y_of(*s.p75_us), w, y_of(*s.p25_us) - y_of(*s.p75_us) + 1), n);
      }
      if (s.p50_us) {
        const QPointF point((x0 + x1) / 2, y_of(*s.p50_us));
        p.setPen(QPen(slow ? kRouteGreyed : line_colour, 1.5));
        // A median with no neighbour before it is drawn as a point, since a line needs two ends
        // and a lone value would not show.
        if (last)
          p.drawLine(*last, point);
        else
          p.drawPoint(point);
        last = point;
      } else {
        last.reset();
      }
      if (s.lost != 0) {
        const bool alone = at && at->loss[l] == HopVerdict::kRateLimited;
        const QColor mark =
            alone ? kRouteGreyed : kLossColours[static_cast<int>(LossClassOf(s.lost, s.count))];
        p.fillRect(QRectF(x0, r.top() + 1, w, mark_h), mark);
      }
      // Where the loss begins: its mark framed, and a bar under the lane.
      if (at && at->loss_begins_hop == lane.hop) {
        p.setPen(QPen(kRouteBeginsColour, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(x0 - 1, r.top(), w + 2, mark_h + 2));
        p.fillRect(QRectF(x0, r.bottom() - 2, w, 3), kRouteBeginsColour);
      }
    }
  }
  const int lanes_bottom = HeaderHeight() + layout.total_height;
  // Polling off: hatched across every lane.
  for (const TimeSpan& gap : c.gaps) {
    // A gap shorter than one interval is left out of the hatching.
    if (gap.to_ms - gap.from_ms < c.interval_ms) continue;
    const QRectF band(XOf(gap.from_ms), header, XOf(gap.to_ms) - XOf(gap.from_ms),
                      lanes_bottom - header);
    p.fillRect(band, QBrush(QColor(0x90, 0x90, 0x90), Qt::BDiagPattern));
  }
  // Route changes: a line across every lane, a diamond on the hop's.
  for (const RouteChangeMark& change : c.changes) {
    const double x = XOf(change.time_ms);
    p.setPen(QPen(kRouteChangeColour, 1, Qt::DashLine));
    p.drawLine(QPointF(x, header), QPointF(x, lanes_bottom));
    // Hops count from 1 and lanes from 0, so a change at hop 3 puts its diamond on the lane with
    // index 2.
    const QRect r = LaneRect(change.hop - 1);
    const double d = std::min(5, lh / 3);
    QPainterPath diamond;
    const QPointF m(x, r.center().y());
    diamond.moveTo(m + QPointF(0, -d));
    diamond.lineTo(m + QPointF(d, 0));
    diamond.lineTo(m + QPointF(0, d));
    diamond.lineTo(m + QPointF(-d, 0));
    diamond.closeSubpath();
    p.fillPath(diamond, kRouteChangeColour);
  }
  // The cursor: its interval shaded, a line through its middle.
  if (view_->cursor_ >= 0) {
    // A negative cursor means none is set. The interval's ends are cut to the plot just as the
    // cells' are, so the shade lines up with them.
    const double x0 = std::max(x_left, XOf(c.IntervalStart(view_->cursor_)));
    const double x1 = std::min(x_right, XOf(c.IntervalStart(view_->cursor_ + 1)));
    p.fillRect(QRectF(x0, header, std::max(1.0, x1 - x0), lanes_bottom - header),
               QColor(0, 0, 0, 28));
    p.setPen(QPen(kCursorColour, hasFocus() ? 2 : 1));
    p.drawLine(QPointF((x0 + x1) / 2, header), QPointF((x0 + x1) / 2, lanes_bottom));
  }
  // The time axis.
  p.setPen(palette().text().color());
  p.drawLine(QPointF(x_left, lanes_bottom), QPointF(x_right, lanes_bottom));
  const int64_t span = c.to_ms - c.from_ms;
  const QString format = span <= kDayMs       ? QStringLiteral("HH:mm")
                         : span <= 8 * kDayMs ? QStringLiteral("ddd HH:mm")
                                              : QStringLiteral("d MMM");
  // Ticks at round times of the local clock, as many as their labels leave room for.
  const int label_w = fm.horizontalAdvance(LocalTime(c.from_ms, format)) + 16;
  // Room for 13 labels over 24 hours rules out hourly ticks (24) and takes the 2-hour step (12).
  const int64_t most = std::max(1, int((x_right - x_left) / label_w));
  static constexpr int64_t kTickSteps[] = {
      1000,          5000,           10'000,         30'000,         kMinuteMs,  2 * kMinuteMs,
      5 * kMinuteMs, 10 * kMinuteMs, 15 * kMinuteMs, 30 * kMinuteMs, kHourMs,    2 * kHourMs,
      3 * kHourMs,   6 * kHourMs,    12 * kHourMs,   kDayMs,         2 * kDayMs, 7 * kDayMs};
  // The longest step stands when none of the list is coarse enough; the labels that would then
  // collide are dropped below.
  int64_t step = kTickSteps[std::size(kTickSteps) - 1];
  for (int64_t candidate : kTickSteps)
    if (span / candidate <= most) {
      step = candidate;
      break;
    }
  const int64_t offset =
      static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(c.from_ms).offsetFromUtc()) * 1000;
  // Rounded up in local time and then shifted back to UTC: a range from 07:10 at UTC+2 with a
  // 2-hour step gets its first tick at 08:00 local, which is 06:00 UTC.
  int64_t tick = (c.from_ms + offset + step - 1) / step * step - offset;
  double free_from = x_left - 8;  // where the last label drawn ends
  for (; tick < c.to_ms; tick += step) {
    const double x = XOf(tick);
    p.drawLine(QPointF(x, lanes_bottom), QPointF(x, lanes_bottom + 3));
    const QString text = LocalTime(tick, format);
    const int w = fm.horizontalAdvance(text);
    const double left = std::clamp(x - w / 2.0, x_left - 2, x_right - w + 2.0);
    // A label pushed into the axis's ends must not run into its neighbour: its tick stays.
    if (left < free_from + fm.averageCharWidth()) continue;
    p.drawText(QRectF(left, lanes_bottom + 3, w + 2, fm.height() + 2), Qt::AlignLeft | Qt::AlignTop,
               text);
    free_from = left + w;
  }
  // The same 5 pixels as on release, so the band appears only once letting go would zoom.
  if (dragging_ && std::abs(drag_to_ - drag_from_) >= 5) {
    const int a = std::min(drag_from_, drag_to_), b = std::max(drag_from_, drag_to_);
    p.fillRect(QRect(a, header, b - a, lanes_bottom - header), QColor(0x33, 0x66, 0xCC, 50));
  }
}

}  // namespace zl
