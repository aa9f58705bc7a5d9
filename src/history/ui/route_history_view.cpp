#include "history/ui/route_history_view.h"

#include <QAccessible>
#include <QDateTime>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSplitter>
#include <QStringList>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "record/record_chart.h"
#include "record/record_tiers.h"

namespace zl {
namespace {

const QColor kGreyed(0xA8, 0xA8, 0xA8);
const QColor kBeginsColour(0xC0, 0x00, 0x00);
const QColor kChangeColour(0x88, 0x22, 0xAA);
const QColor kCursorColour(0x20, 0x20, 0x20);
constexpr char16_t kKeyDiamond[] = u"\u25C6";  // ◆ a route change
constexpr char16_t kKeyBegins[] = u"\u25A1";   // □ where loss begins: its mark framed
constexpr int kNiceSteps[] = {1, 2, 5};

QString Utf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The top of every lane's round-trip scale: the route's highest 90th percentile, rounded up to
// 1, 2 or 5 times a power of ten, and 10 ms at least.
uint32_t ScaleTopUs(const RouteChart& chart) {
  uint32_t most = 0;
  for (const RouteLane& lane : chart.lanes)
    for (const RouteCell& cell : lane.cells)
      if (cell.summary.p90_us) most = std::max(most, *cell.summary.p90_us);
  uint64_t top = 1000;
  for (uint64_t power = 1000;; power *= 10) {
    for (int step : kNiceSteps) {
      top = power * static_cast<uint64_t>(step);
      if (top >= most && top >= 10'000)
        return static_cast<uint32_t>(std::min<uint64_t>(top, UINT32_MAX));
    }
  }
}

QString JitterText(const RouteCell& cell) {
  if (!cell.jitter) return QStringLiteral("-");
  const std::optional<double> mean = cell.jitter->MeanUs();
  if (!mean) return QStringLiteral("-");
  return MsText(static_cast<uint32_t>(std::lround(*mean)));
}

QString BurstsText(const RouteCell& cell) {
  if (!cell.bursts) return QStringLiteral("-");
  if (cell.bursts->longest == 0) return QStringLiteral("none");
  return QStringLiteral("longest %1, %2 runs of 2+")
      .arg(cell.bursts->longest)
      .arg(cell.bursts->bursts);
}

QString AddressesText(const RouteLane& lane) {
  QStringList addresses;
  for (const std::string& a : lane.addresses) addresses << Utf8(a);
  return addresses.isEmpty() ? QStringLiteral("no answer") : addresses.join(QStringLiteral(", "));
}

QString NamesText(const RouteLane& lane) {
  QStringList names;
  for (size_t i = 0; i < lane.names.size(); ++i)
    if (lane.names[i] != lane.addresses[i] && !names.contains(Utf8(lane.names[i])))
      names << Utf8(lane.names[i]);
  return names.join(QStringLiteral(", "));
}

// The label at a lane's left, a line each: the hop and its first address, its other addresses
// below it, then its names (those that are not an address).
QStringList LabelLines(const RouteLane& lane) {
  QStringList lines;
  const QString indent = QStringLiteral("    ");
  if (lane.addresses.empty()) lines << QStringLiteral("%1  no answer").arg(lane.hop);
  for (size_t i = 0; i < lane.addresses.size(); ++i)
    lines << (i == 0 ? QStringLiteral("%1  ").arg(lane.hop, 2) : indent) + Utf8(lane.addresses[i]);
  QStringList names;
  for (size_t i = 0; i < lane.names.size(); ++i)
    if (lane.names[i] != lane.addresses[i] && !names.contains(Utf8(lane.names[i])))
      names << Utf8(lane.names[i]);
  for (const QString& name : names) lines << indent + name;
  return lines;
}

// What is left out of a lane too low for every line of its label.
QString MoreText(qsizetype left_out) { return QStringLiteral("  (+%1)").arg(left_out); }

// How the lanes are used, for assistive technology (after the cursor's time).
QString LanesHelp() {
  return QStringLiteral(
      "Click or use the arrow keys to put the time cursor on an interval; the table beside "
      "gives every hop's figures there. Drag to zoom in, right click or Backspace to go back.");
}

QString OptionalMs(const std::optional<uint32_t>& us) {
  return us ? MsText(*us) : QStringLiteral("-");
}

}  // namespace

QString VerdictText(HopVerdict loss, HopVerdict delay) {
  QStringList said;
  switch (loss) {
    case HopVerdict::kLossBegins:
      said << QStringLiteral("loss begins here");
      break;
    case HopVerdict::kLossCarried:
      said << QStringLiteral("loses what a hop before it lost");
      break;
    case HopVerdict::kRateLimited:
      said << QStringLiteral(
          "a router that rate-limits its answers: its loss does not carry on to the hops after it");
      break;
    default:
      break;
  }
  switch (delay) {
    case HopVerdict::kDelayBegins:
      said << QStringLiteral("delay begins here");
      break;
    case HopVerdict::kSlowAnswers:
      said << QStringLiteral(
          "a router slow to answer itself: its delay does not carry on to the hops after it");
      break;
    default:
      break;
  }
  return said.join(QStringLiteral("; "));
}

// The lanes themselves, painted by hand: thirty hops of hundreds of intervals each are drawn in
// a few milliseconds this way, where a chart series apiece would take far longer.
class RouteLanes : public QWidget {
 public:
  explicit RouteLanes(RouteHistoryView* view) : view_(view) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Route: round trips of every hop over time"));
    setAccessibleDescription(LanesHelp());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

  // Sizes that follow the font: one line of text is the smallest lane.
  int HeaderHeight() const { return fontMetrics().height() + 4; }
  int AxisHeight() const { return fontMetrics().height() + 8; }
  int MinLane() const { return fontMetrics().height() + 3; }
  int MaxLane() const { return 4 * fontMetrics().height() + 8; }
  int LabelWidth() const { return label_width_; }

  void Fit() {
    const QFontMetrics fm = fontMetrics();
    int widest = fm.horizontalAdvance(QStringLiteral("Hop, address, name"));
    for (const RouteLane& lane : view_->chart_.lanes)
      for (const QString& line : LabelLines(lane))
        widest = std::max(widest, fm.horizontalAdvance(line + MoreText(99)));
    // Every line whole up to 44 characters or so; a name longer still is elided (the hover text
    // and the table give it whole).
    label_width_ = std::clamp(widest + 12, 8 * fm.averageCharWidth(), 44 * fm.averageCharWidth());
    const int lanes = static_cast<int>(view_->chart_.lanes.size());
    setMinimumHeight(HeaderHeight() + AxisHeight() + std::max(lanes, 1) * MinLane());
    setMinimumWidth(label_width_ + 24 * fm.averageCharWidth());
    // The scroll area scrolls up and down only: it is as wide as the lanes need at least.
    if (auto* area = view_->lanes_area_) area->setMinimumWidth(minimumWidth());
    updateGeometry();
    update();
  }

  LaneLayout Layout() const {
    return LayOutLanes(static_cast<int>(view_->chart_.lanes.size()),
                       height() - HeaderHeight() - AxisHeight(), MinLane(), MaxLane());
  }
  QRect LaneRect(int lane) const {
    const LaneLayout layout = Layout();
    return QRect(0, HeaderHeight() + lane * layout.lane_height, width(), layout.lane_height);
  }
  int PlotLeft() const { return label_width_ + 4; }
  int PlotRight() const { return width() - 8; }
  double XOf(int64_t ms) const {
    const RouteChart& c = view_->chart_;
    const double share = double(ms - c.from_ms) / double(std::max<int64_t>(1, c.to_ms - c.from_ms));
    return PlotLeft() + share * (PlotRight() - PlotLeft());
  }
  int64_t TimeAt(int x) const {
    const RouteChart& c = view_->chart_;
    const double share = double(x - PlotLeft()) / std::max(1, PlotRight() - PlotLeft());
    return c.from_ms + static_cast<int64_t>(std::floor(share * double(c.to_ms - c.from_ms)));
  }
  double ShareAt(int x) const {
    return std::clamp(double(x - PlotLeft()) / std::max(1, PlotRight() - PlotLeft()), 0.0, 1.0);
  }
  int LaneAt(int y) const {
    return Layout().LaneAt(y - HeaderHeight(), static_cast<int>(view_->chart_.lanes.size()));
  }
  bool InPlot(const QPoint& at) const { return at.x() >= PlotLeft() && at.x() <= PlotRight(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    Paint(p);
  }

  void mousePressEvent(QMouseEvent* e) override {
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::RightButton) {
      if (view_->on_back) view_->on_back();
      return;
    }
    if (e->button() == Qt::LeftButton) {
      drag_from_ = drag_to_ = e->position().toPoint().x();
      dragging_ = true;
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    if (dragging_) {
      drag_to_ = at.x();
      update();
    }
    const QString text = view_->TextAt(at);
    if (text.isEmpty())
      QToolTip::hideText();
    else  // names from the record are text, never markup: escaped, the lines kept
      QToolTip::showText(
          e->globalPosition().toPoint(),
          QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped()), this);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    dragging_ = false;
    drag_to_ = e->position().toPoint().x();
    update();
    if (std::abs(drag_to_ - drag_from_) >= 5) {
      const double a = ShareAt(drag_from_), b = ShareAt(drag_to_);
      if (view_->on_zoom) view_->on_zoom(std::min(a, b), std::max(a, b));
      return;
    }
    if (InPlot(e->position().toPoint())) view_->SetCursorTime(TimeAt(drag_to_));
  }
  void keyPressEvent(QKeyEvent* e) override {
    const int all = view_->chart_.intervals;
    switch (e->key()) {
      case Qt::Key_Left:
        view_->StepCursor(e->modifiers() & Qt::ShiftModifier ? -10 : -1);
        break;
      case Qt::Key_Right:
        view_->StepCursor(e->modifiers() & Qt::ShiftModifier ? 10 : 1);
        break;
      case Qt::Key_PageUp:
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
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    update();
  }

 private:
  void Paint(QPainter& p) {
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
      const qsizetype room = std::max(1, (r.height() - 2) / fm.height());
      const qsizetype shown = lines.size() <= room ? lines.size() : room;
      const int top = r.top() + (r.height() - static_cast<int>(shown) * fm.height()) / 2;
      for (qsizetype i = 0; i < shown; ++i) {
        QString line = lines[i];
        if (i == shown - 1 && shown < lines.size()) line += MoreText(lines.size() - shown);
        p.drawText(QRect(label.left(), top + static_cast<int>(i) * fm.height(), label.width(),
                         fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(line, Qt::ElideRight, label.width()));
      }
      // The plot: a band for the loss marks at the top, the round trips below it.
      const int mark_h = std::max(3, lh / 6);
      const double plot_top = r.top() + mark_h + 2, plot_bottom = r.bottom() - 1;
      auto y_of = [&](uint32_t us) {
        return plot_bottom - std::min(1.0, double(us) / top_us) * (plot_bottom - plot_top);
      };
      p.setPen(QColor(0xD0, 0xD0, 0xD0));
      p.drawLine(QPointF(x_left, r.bottom()), QPointF(x_right, r.bottom()));
      const RouteMarks* at = nullptr;
      std::optional<QPointF> last;
      for (int i = 0; i < c.intervals; ++i) {
        const RouteCell& cell = lane.cells[static_cast<size_t>(i)];
        at = i < static_cast<int>(marks.intervals.size()) ? &marks.intervals[static_cast<size_t>(i)]
                                                          : nullptr;
        if (cell.empty()) {
          last.reset();
          continue;
        }
        const double x0 = std::max(x_left, XOf(c.IntervalStart(i)));
        const double x1 = std::min(x_right, XOf(c.IntervalStart(i + 1)));
        const double w = std::max(1.0, x1 - x0);
        const IntervalSummary& s = cell.summary;
        const bool slow = at && at->delay[l] == HopVerdict::kSlowAnswers;
        if (s.p10_us && s.p90_us) {
          QColor o = slow ? kGreyed : outer, n = slow ? kGreyed : inner;
          o.setAlpha(outer.alpha());
          n.setAlpha(inner.alpha());
          p.fillRect(QRectF(x0, y_of(*s.p90_us), w, y_of(*s.p10_us) - y_of(*s.p90_us) + 1), o);
          p.fillRect(QRectF(x0, y_of(*s.p75_us), w, y_of(*s.p25_us) - y_of(*s.p75_us) + 1), n);
        }
        if (s.p50_us) {
          const QPointF point((x0 + x1) / 2, y_of(*s.p50_us));
          p.setPen(QPen(slow ? kGreyed : line_colour, 1.5));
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
              alone ? kGreyed : kLossColours[static_cast<int>(LossClassOf(s.lost, s.count))];
          p.fillRect(QRectF(x0, r.top() + 1, w, mark_h), mark);
        }
        // Where the loss begins: its mark framed, and a bar under the lane.
        if (at && at->loss_begins_hop == lane.hop) {
          p.setPen(QPen(kBeginsColour, 2));
          p.setBrush(Qt::NoBrush);
          p.drawRect(QRectF(x0 - 1, r.top(), w + 2, mark_h + 2));
          p.fillRect(QRectF(x0, r.bottom() - 2, w, 3), kBeginsColour);
        }
      }
    }
    const int lanes_bottom = HeaderHeight() + layout.total_height;
    // Polling off: hatched across every lane.
    for (const TimeSpan& gap : c.gaps) {
      if (gap.to_ms - gap.from_ms < c.interval_ms) continue;
      const QRectF band(XOf(gap.from_ms), header, XOf(gap.to_ms) - XOf(gap.from_ms),
                        lanes_bottom - header);
      p.fillRect(band, QBrush(QColor(0x90, 0x90, 0x90), Qt::BDiagPattern));
    }
    // Route changes: a line across every lane, a diamond on the hop's.
    for (const RouteChangeMark& change : c.changes) {
      const double x = XOf(change.time_ms);
      p.setPen(QPen(kChangeColour, 1, Qt::DashLine));
      p.drawLine(QPointF(x, header), QPointF(x, lanes_bottom));
      const QRect r = LaneRect(change.hop - 1);
      const double d = std::min(5, lh / 3);
      QPainterPath diamond;
      const QPointF m(x, r.center().y());
      diamond.moveTo(m + QPointF(0, -d));
      diamond.lineTo(m + QPointF(d, 0));
      diamond.lineTo(m + QPointF(0, d));
      diamond.lineTo(m + QPointF(-d, 0));
      diamond.closeSubpath();
      p.fillPath(diamond, kChangeColour);
    }
    // The cursor: its interval shaded, a line through its middle.
    if (view_->cursor_ >= 0) {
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
    const int64_t most = std::max(1, int((x_right - x_left) / label_w));
    static constexpr int64_t kTickSteps[] = {
        1000,          5000,           10'000,         30'000,         kMinuteMs,  2 * kMinuteMs,
        5 * kMinuteMs, 10 * kMinuteMs, 15 * kMinuteMs, 30 * kMinuteMs, kHourMs,    2 * kHourMs,
        3 * kHourMs,   6 * kHourMs,    12 * kHourMs,   kDayMs,         2 * kDayMs, 7 * kDayMs};
    int64_t step = kTickSteps[std::size(kTickSteps) - 1];
    for (int64_t candidate : kTickSteps)
      if (span / candidate <= most) {
        step = candidate;
        break;
      }
    const int64_t offset =
        static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(c.from_ms).offsetFromUtc()) * 1000;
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
      p.drawText(QRectF(left, lanes_bottom + 3, w + 2, fm.height() + 2),
                 Qt::AlignLeft | Qt::AlignTop, text);
      free_from = left + w;
    }
    if (dragging_ && std::abs(drag_to_ - drag_from_) >= 5) {
      const int a = std::min(drag_from_, drag_to_), b = std::max(drag_from_, drag_to_);
      p.fillRect(QRect(a, header, b - a, lanes_bottom - header), QColor(0x33, 0x66, 0xCC, 50));
    }
  }

  RouteHistoryView* view_;
  int label_width_ = 120;
  bool dragging_ = false;
  int drag_from_ = 0, drag_to_ = 0;
};

RouteHistoryView::RouteHistoryView(QWidget* parent) : QWidget(parent) {
  lanes_ = new RouteLanes(this);
  lanes_area_ = new QScrollArea;
  lanes_area_->setWidget(lanes_);
  lanes_area_->setWidgetResizable(true);
  lanes_area_->setFrameShape(QFrame::NoFrame);
  lanes_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lanes_area_->setAccessibleName(QStringLiteral("Route lanes"));

  auto* key = new QLabel;
  key->setTextFormat(Qt::RichText);
  key->setWordWrap(true);
  const auto entry = [](const char16_t* glyph, const QColor& colour, const QString& text) {
    // Each entry on one line: the key wraps between them only.
    return QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;%3")
        .arg(colour.name(), QString::fromUtf16(glyph),
             text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
  };
  key->setText(
      QStringList{entry(kKeyLine, kLineColours[0], QStringLiteral("median")),
                  entry(kKeySquare, kLossColours[4], QStringLiteral("loss")),
                  entry(kKeyBegins, kBeginsColour, QStringLiteral("loss begins")),
                  entry(kKeySquare, kGreyed, QStringLiteral("a router's own loss or delay")),
                  entry(kKeyDiamond, kChangeColour, QStringLiteral("route change"))}
          .join(QStringLiteral("&nbsp;&nbsp;&nbsp; ")));
  key->setAccessibleName(
      QStringLiteral("Key: median, loss, loss begins, a router's own loss or delay, route change"));

  auto* left = new QWidget;
  auto* left_column = new QVBoxLayout(left);
  left_column->setContentsMargins(0, 0, 0, 0);
  left_column->addWidget(lanes_area_, 1);
  left_column->addWidget(key);

  cursor_label_ = new QLabel;
  cursor_label_->setTextFormat(Qt::PlainText);
  cursor_label_->setWordWrap(true);
  table_ = new QTableWidget(0, kColumnCount);
  table_->setAccessibleName(QStringLiteral("Every hop at the cursor"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Hop"), QStringLiteral("Address"), QStringLiteral("Name"),
       QStringLiteral("Sent"), QStringLiteral("Loss %"), QStringLiteral("Median"),
       QStringLiteral("Best"), QStringLiteral("Worst"), QStringLiteral("Jitter"),
       QStringLiteral("Loss bursts"), QStringLiteral("Note")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  // The splitter shares the width by its stretch, not by the table's wish to show every column:
  // the table scrolls.
  table_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  table_->setMinimumWidth(28 * table_->fontMetrics().averageCharWidth());
  auto* right = new QWidget;
  auto* right_column = new QVBoxLayout(right);
  right_column->setContentsMargins(0, 0, 0, 0);
  right_column->addWidget(cursor_label_);
  right_column->addWidget(table_, 1);

  auto* split = split_ = new QSplitter(Qt::Horizontal);
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  split->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);
  setFocusProxy(lanes_);
  SetChart(RouteChart{});
}

QWidget* RouteHistoryView::Lanes() const { return lanes_; }

void RouteHistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shared_ || width() < 100) return;
  // Three fifths to the lanes, the rest to the table; the user's drag of the handle rules after.
  shared_ = true;
  split_->setSizes({width() * 3 / 5, width() - width() * 3 / 5});
}

void RouteHistoryView::SetChart(RouteChart chart, const QString& problem) {
  // The cursor stays at its time; on the latest interval it follows the latest, as a range up to
  // now is read again.
  const bool latest = cursor_ < 0 || cursor_ == chart_.intervals - 1;
  const int64_t cursor_time =
      latest ? std::numeric_limits<int64_t>::max() : chart_.IntervalStart(cursor_);
  const bool rebuild = chart.lanes.size() != chart_.lanes.size();
  chart_ = std::move(chart);
  problem_ = problem;
  marks_ = MarkRouteChart(chart_);
  if (rebuild) {
    table_->setRowCount(static_cast<int>(chart_.lanes.size()));
    for (int row = 0; row < table_->rowCount(); ++row)
      for (int col = 0; col < kColumnCount; ++col) {
        auto* item = new QTableWidgetItem;
        if (col != kAddressColumn && col != kNameColumn && col != kNoteColumn)
          item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, col, item);
      }
  }
  lanes_->Fit();
  cursor_ = -1;
  if (chart_.intervals > 0)
    cursor_ = cursor_time >= chart_.from_ms && cursor_time < chart_.to_ms
                  ? RouteIntervalAt(chart_, cursor_time)
                  : chart_.intervals - 1;
  FillTable();
  if (rebuild) table_->resizeColumnsToContents();
  lanes_->update();
}

void RouteHistoryView::SetCursorInterval(int index) {
  if (chart_.intervals <= 0) return;
  const int to = StepRouteInterval(chart_, index, 0);
  if (to == cursor_) return;
  const int from = cursor_;
  cursor_ = to;
  FillTable();
  // Only the two intervals' columns are drawn again (a week's thirty lanes are not).
  for (int index : {from, to}) {
    if (index < 0) continue;
    const int x0 = static_cast<int>(std::floor(lanes_->XOf(chart_.IntervalStart(index)))) - 2;
    const int x1 = static_cast<int>(std::ceil(lanes_->XOf(chart_.IntervalStart(index + 1)))) + 2;
    lanes_->update(QRect(x0, 0, x1 - x0, lanes_->height()));
  }
  if (QAccessible::isActive()) {
    QAccessibleEvent event(lanes_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void RouteHistoryView::SetCursorTime(int64_t time_ms) {
  SetCursorInterval(RouteIntervalAt(chart_, time_ms));
}

void RouteHistoryView::StepCursor(int steps) {
  SetCursorInterval(cursor_ < 0 ? chart_.intervals - 1 : StepRouteInterval(chart_, cursor_, steps));
}

void RouteHistoryView::FillTable() {
  auto set = [&](int row, int col, const QString& text) {
    QTableWidgetItem* item = table_->item(row, col);
    if (item && item->text() != text) item->setText(text);
  };
  if (cursor_ < 0) {
    cursor_label_->setText(problem_.isEmpty() ? QStringLiteral("No interval to show.") : problem_);
    for (int row = 0; row < table_->rowCount(); ++row)
      for (int col = 0; col < kColumnCount; ++col) set(row, col, QString());
    return;
  }
  const int64_t start = chart_.IntervalStart(cursor_);
  const QString when = QStringLiteral("At the cursor: %1 to %2")
                           .arg(LocalTime(start, QStringLiteral("ddd d MMM HH:mm:ss")),
                                LocalTime(start + chart_.interval_ms, QStringLiteral("HH:mm:ss")));
  cursor_label_->setText(when);
  cursor_label_->setAccessibleName(when);
  lanes_->setAccessibleDescription(when + QStringLiteral(". ") + LanesHelp());
  const RouteMarks& marks = marks_.intervals[static_cast<size_t>(cursor_)];
  for (size_t l = 0; l < chart_.lanes.size(); ++l) {
    const RouteLane& lane = chart_.lanes[l];
    const RouteCell& cell = lane.cells[static_cast<size_t>(cursor_)];
    const IntervalSummary& s = cell.summary;
    const int row = static_cast<int>(l);
    set(row, kHopColumn, QString::number(lane.hop));
    set(row, kAddressColumn, AddressesText(lane));
    set(row, kNameColumn, NamesText(lane));
    set(row, kSentColumn, QString::number(s.count));
    set(row, kLossColumn, Percent(s.lost, s.count));
    set(row, kMedianColumn, OptionalMs(s.p50_us));
    set(row, kBestColumn, OptionalMs(s.min_us));
    set(row, kWorstColumn, OptionalMs(s.max_us));
    set(row, kJitterColumn, s.count == 0 ? QStringLiteral("-") : JitterText(cell));
    set(row, kBurstsColumn, s.count == 0 ? QStringLiteral("-") : BurstsText(cell));
    set(row, kNoteColumn, VerdictText(marks.loss[l], marks.delay[l]));
    const bool greyed =
        marks.loss[l] == HopVerdict::kRateLimited || marks.delay[l] == HopVerdict::kSlowAnswers;
    const QBrush brush =
        greyed ? QBrush(palette().color(QPalette::Disabled, QPalette::Text)) : QBrush();
    for (int col = 0; col < kColumnCount; ++col)
      if (QTableWidgetItem* item = table_->item(row, col); item && item->foreground() != brush)
        item->setForeground(brush);
  }
}

QString RouteHistoryView::LaneText(int lane, int index) const {
  if (lane < 0 || static_cast<size_t>(lane) >= chart_.lanes.size() || index < 0 ||
      index >= chart_.intervals)
    return {};
  const RouteLane& l = chart_.lanes[static_cast<size_t>(lane)];
  const RouteCell& cell = l.cells[static_cast<size_t>(index)];
  const IntervalSummary& s = cell.summary;
  const int64_t start = chart_.IntervalStart(index);
  QStringList lines;
  lines << QStringLiteral("Hop %1: %2").arg(l.hop).arg(AddressesText(l));
  if (const QString names = NamesText(l); !names.isEmpty()) lines << names;
  lines << LocalTime(start, QStringLiteral("ddd d MMM HH:mm:ss")) + QStringLiteral(" to ") +
               LocalTime(start + chart_.interval_ms, QStringLiteral("HH:mm:ss"));
  if (s.count == 0) {
    lines << QStringLiteral("No probes");
    return lines.join(QLatin1Char('\n'));
  }
  lines << QStringLiteral("Sent: %1, lost: %2 (%3)")
               .arg(s.count)
               .arg(s.lost)
               .arg(Percent(s.lost, s.count));
  if (s.p50_us) {
    lines << QStringLiteral("Median: ") + MsText(*s.p50_us);
    lines << QStringLiteral("Best: %1, worst: %2").arg(MsText(*s.min_us), MsText(*s.max_us));
  }
  lines << QStringLiteral("Jitter: ") + JitterText(cell);
  lines << QStringLiteral("Loss bursts: ") + BurstsText(cell);
  const RouteMarks& marks = marks_.intervals[static_cast<size_t>(index)];
  const QString verdict =
      VerdictText(marks.loss[static_cast<size_t>(lane)], marks.delay[static_cast<size_t>(lane)]);
  if (!verdict.isEmpty()) lines << verdict.left(1).toUpper() + verdict.mid(1);
  if (marks.loss_begins_hop != 0 && marks.loss_begins_hop != l.hop)
    lines << QStringLiteral("Loss begins at hop %1").arg(marks.loss_begins_hop);
  return lines.join(QLatin1Char('\n'));
}

QString RouteHistoryView::TextAt(const QPoint& at) const {
  if (!lanes_->InPlot(at)) return {};
  const int lane = lanes_->LaneAt(at.y());
  if (lane < 0) return {};
  // A route change within a few pixels of its mark.
  for (const RouteChangeMark& change : chart_.changes)
    if (std::abs(lanes_->XOf(change.time_ms) - at.x()) <= 4)
      return QStringLiteral("Route change at hop %1, %2\nFrom %3 to %4")
          .arg(change.hop)
          .arg(LocalTime(change.time_ms, QStringLiteral("ddd d MMM HH:mm:ss")),
               Utf8(change.old_address), Utf8(change.new_address));
  return LaneText(lane, RouteIntervalAt(chart_, lanes_->TimeAt(at.x())));
}

QPoint RouteHistoryView::PointOf(int lane, int index) const {
  const QRect r = lanes_->LaneRect(lane);
  const double x0 = lanes_->XOf(chart_.IntervalStart(index));
  const double x1 = lanes_->XOf(chart_.IntervalStart(index + 1));
  return QPoint(static_cast<int>(std::lround((std::max<double>(x0, lanes_->PlotLeft()) +
                                              std::min<double>(x1, lanes_->PlotRight())) /
                                             2)),
                r.center().y());
}

std::vector<ChartFigure> RouteHistoryView::Figures() const {
  std::vector<ChartFigure> figures;
  if (chart_.lanes.empty()) {
    figures.push_back(
        {problem_.isEmpty() ? QStringLiteral("Nothing of this route is recorded.") : problem_});
    return figures;
  }
  auto hop_named = [&](int hop) {
    if (hop == 0) return QStringLiteral("nowhere");
    const RouteLane& lane = chart_.lanes[static_cast<size_t>(hop - 1)];
    return QStringLiteral("hop %1 (%2)").arg(hop).arg(AddressesText(lane));
  };
  figures.push_back({QStringLiteral("In the chart:"), true});
  figures.push_back({QStringLiteral("Hops: %1").arg(chart_.lanes.size())});
  figures.push_back({QStringLiteral("Loss begins: ") + hop_named(marks_.whole.loss_begins_hop),
                     false,
                     QStringLiteral("The first hop whose loss carries on to every hop after it "
                                    "and to the server")});
  figures.push_back({QStringLiteral("Delay begins: ") + hop_named(marks_.whole.delay_begins_hop)});
  const RouteLane& last = chart_.lanes.back();
  const IntervalSummary& s = last.whole.summary;
  figures.push_back({QStringLiteral("Last hop:"), true});
  figures.push_back({QStringLiteral("Sent: %1").arg(s.count)});
  figures.push_back({QStringLiteral("Lost: %1 (%2)").arg(s.lost).arg(Percent(s.lost, s.count))});
  figures.push_back({QStringLiteral("Jitter: ") + JitterText(last.whole), false,
                     QStringLiteral("The mean difference of consecutive round trips; a lost "
                                    "probe breaks the chain")});
  figures.push_back(
      {QStringLiteral("Loss bursts: ") + BurstsText(last.whole), false,
       QStringLiteral("The longest run of lost probes, and the runs of two or more")});
  if (!chart_.changes.empty())
    figures.push_back({QStringLiteral("Route changes: %1").arg(chart_.changes.size())});
  return figures;
}

QImage RouteHistoryView::Image() const { return lanes_->grab().toImage(); }

}  // namespace zl
