#include "watch/ui/hop_chart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

namespace zl {

uint32_t ChartTopUs(uint32_t longest_us) {
  static constexpr uint64_t kSteps[] = {1, 2, 4, 5};
  for (uint64_t decade = 1000; decade <= 1'000'000'000ull; decade *= 10) {
    for (uint64_t step : kSteps) {
      if (step * decade >= longest_us) return static_cast<uint32_t>(step * decade);
    }
  }
  return UINT32_MAX;
}

HopChart::HopChart(const HopHistory& history, int hop, QWidget* parent)
    : QWidget(parent), history_(history), hop_(hop) {
  setAccessibleName(QStringLiteral("Hop %1, the last ten minutes").arg(hop));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int HopChart::HeightFor(int line_height) { return line_height * 3 + 6; }

QSize HopChart::sizeHint() const {
  return QSize(fontMetrics().height() * 24, HeightFor(fontMetrics().height()));
}

QSize HopChart::minimumSizeHint() const {
  return QSize(fontMetrics().height() * 8, fontMetrics().height() * 2);
}

void HopChart::SetScale(uint32_t top_us) {
  top_us = std::max<uint32_t>(top_us, 1000);
  if (top_us == top_us_) return;
  top_us_ = top_us;
  update();
}

void HopChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
  painter.fillRect(rect(), palette().base());
  // The middle of the scale, faint, for reading a line's height at a glance.
  painter.setPen(QPen(palette().midlight().color(), 1, Qt::DotLine));
  painter.drawLine(QPointF(area.left(), area.center().y()),
                   QPointF(area.right(), area.center().y()));
  painter.setPen(QPen(palette().mid().color(), 1));
  painter.drawRect(area);

  // Ten minutes hold up to 3000 probes (at 0.2 s), more than the chart has pixels: each pixel's
  // column draws its probes' median and spread, and a red mark where one was lost, so a paint
  // costs the same whatever the interval.
  struct Column {
    std::vector<uint32_t> rtts_us;
    bool lost = false;
    bool gap = false;  // a probe after a gap the watch does not count falls here
  };
  const int width = std::max(1, static_cast<int>(area.width()));
  std::vector<Column> columns(static_cast<size_t>(width));
  const auto& points = history_.PointsOf(hop_);
  const int64_t left_ms = history_.newest_ms() - HopHistory::kSpanMs;
  for (const HopPoint& p : points) {
    const int64_t at = (p.sent_ms - left_ms) * width / HopHistory::kSpanMs;
    Column& c = columns[static_cast<size_t>(std::clamp<int64_t>(at, 0, width - 1))];
    c.gap = c.gap || p.after_gap;
    if (!p.rtt_us) {
      c.lost = true;
      continue;
    }
    c.rtts_us.push_back(*p.rtt_us);
  }
  const auto y_of = [&](double us) {
    return area.bottom() - area.height() * std::min(1.0, us / top_us_);
  };
  const QPen loss_pen(QColor(0xC0, 0x20, 0x20), 1);
  const QPen smoke_pen(QColor(0x9C, 0xC3, 0xE6), 1);
  QPainterPath line;
  bool joined = false;  // the line may go on from the last column that had answers
  for (int x = 0; x < width; ++x) {
    Column& c = columns[static_cast<size_t>(x)];
    const double px = area.left() + x + 0.5;
    if (c.gap) joined = false;
    if (!c.rtts_us.empty()) {
      auto [shortest, longest] = std::minmax_element(c.rtts_us.begin(), c.rtts_us.end());
      const uint32_t low = *shortest, high = *longest;
      if (high > low) {
        painter.setPen(smoke_pen);
        painter.drawLine(QPointF(px, y_of(low)), QPointF(px, y_of(high)));
      }
      auto middle = c.rtts_us.begin() + static_cast<std::ptrdiff_t>(c.rtts_us.size() / 2);
      std::nth_element(c.rtts_us.begin(), middle, c.rtts_us.end());
      const QPointF median(px, y_of(*middle));
      if (joined) {
        line.lineTo(median);
      } else {
        // A lone column still shows: a dot the width of the line.
        line.moveTo(median - QPointF(0.5, 0));
        line.lineTo(median + QPointF(0.5, 0));
      }
      joined = true;
    }
    if (c.lost) {
      painter.setPen(loss_pen);
      painter.drawLine(QPointF(px, area.top()), QPointF(px, area.top() + area.height() / 4));
      joined = false;
    }
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x00, 0x50, 0x9E), 1.2));
  painter.drawPath(line);
  painter.restore();

  // The scale's top in the corner, over whatever is drawn there.
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  painter.setFont(small);
  const QString top = QStringLiteral("%1 ms").arg(top_us_ / 1000);
  const QFontMetricsF metrics(small);
  const QRectF label(area.left() + 3, area.top() + 1, metrics.horizontalAdvance(top),
                     metrics.height());
  QColor under = palette().base().color();
  under.setAlpha(200);
  painter.fillRect(label.adjusted(-2, 0, 2, 0), under);
  painter.setPen(palette().text().color());
  painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, top);
}

}  // namespace zl
