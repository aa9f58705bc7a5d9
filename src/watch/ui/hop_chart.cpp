#include "watch/ui/hop_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zl {

HopChart::HopChart(const HopHistory& history, int hop, QWidget* parent)
    : QWidget(parent), history_(history), hop_(hop) {
  setAccessibleName(QStringLiteral("Hop %1, the last ten minutes").arg(hop));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize HopChart::sizeHint() const {
  return QSize(fontMetrics().height() * 16, fontMetrics().height() * 2);
}

QSize HopChart::minimumSizeHint() const {
  return QSize(fontMetrics().height() * 6, fontMetrics().height());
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
  painter.setPen(QPen(palette().mid().color(), 1));
  painter.drawRect(area);
  const auto& points = history_.PointsOf(hop_);
  if (points.empty()) return;

  // Ten minutes hold up to 3000 probes (at 0.2 s), far more than the chart has pixels: each
  // pixel's column draws its probes' spread and mean, and a red mark where one was lost, so a
  // paint costs the same whatever the interval.
  struct Column {
    uint32_t shortest_us = UINT32_MAX;
    uint32_t longest_us = 0;
    uint64_t sum_us = 0;
    uint32_t answered = 0;
    bool lost = false;
    bool gap = false;  // a probe after a gap the watch does not count falls here
  };
  const int width = std::max(1, static_cast<int>(area.width()));
  std::vector<Column> columns(static_cast<size_t>(width));
  const int64_t left_ms = history_.newest_ms() - HopHistory::kSpanMs;
  for (const HopPoint& p : points) {
    const int64_t at = (p.sent_ms - left_ms) * width / HopHistory::kSpanMs;
    Column& c = columns[static_cast<size_t>(std::clamp<int64_t>(at, 0, width - 1))];
    c.gap = c.gap || p.after_gap;
    if (!p.rtt_us) {
      c.lost = true;
      continue;
    }
    c.shortest_us = std::min(c.shortest_us, *p.rtt_us);
    c.longest_us = std::max(c.longest_us, *p.rtt_us);
    c.sum_us += *p.rtt_us;
    ++c.answered;
  }
  const auto y_of = [&](double us) {
    return area.bottom() - area.height() * std::min(1.0, us / top_us_);
  };
  const QPen loss_pen(QColor(0xC0, 0x20, 0x20), 1);
  const QPen spread_pen(QColor(0x9C, 0xC3, 0xE6), 1);
  QPainterPath line;
  bool joined = false;  // the line may go on from the last column that had answers
  for (int x = 0; x < width; ++x) {
    const Column& c = columns[static_cast<size_t>(x)];
    const double px = area.left() + x + 0.5;
    if (c.gap) joined = false;
    if (c.answered > 0) {
      if (c.longest_us > c.shortest_us) {
        painter.setPen(spread_pen);
        painter.drawLine(QPointF(px, y_of(c.shortest_us)), QPointF(px, y_of(c.longest_us)));
      }
      const QPointF mean(px, y_of(static_cast<double>(c.sum_us) / c.answered));
      if (joined) {
        line.lineTo(mean);
      } else {
        // A lone column still shows: a dot the width of the line.
        line.moveTo(mean - QPointF(0.5, 0));
        line.lineTo(mean + QPointF(0.5, 0));
      }
      joined = true;
    }
    if (c.lost) {
      painter.setPen(loss_pen);
      painter.drawLine(QPointF(px, area.top()), QPointF(px, area.top() + area.height() / 3));
      joined = false;
    }
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x00, 0x50, 0x9E), 1.2));
  painter.drawPath(line);
}

}  // namespace zl
