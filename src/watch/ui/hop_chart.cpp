#include "watch/ui/hop_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace zl {

HopChart::HopChart(const HopHistory& history, int hop, QWidget* parent)
    : QWidget(parent), history_(history), hop_(hop) {
  setAccessibleName(QStringLiteral("Hop %1, the last ten minutes").arg(hop));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize HopChart::sizeHint() const {
  return QSize(fontMetrics().height() * 12, fontMetrics().height());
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
  const double right_ms = static_cast<double>(history_.newest_ms());
  const double left_ms = right_ms - HopHistory::kSpanMs;
  const auto x_of = [&](int64_t ms) {
    return area.left() + area.width() * (static_cast<double>(ms) - left_ms) / HopHistory::kSpanMs;
  };
  const auto y_of = [&](uint32_t us) {
    return area.bottom() - area.height() * std::min(1.0, static_cast<double>(us) / top_us_);
  };
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath line;
  bool joined = false;
  painter.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1));
  for (const HopPoint& p : points) {
    const double x = x_of(p.sent_ms);
    if (!p.rtt_us) {
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.top() + area.height() / 3));
      joined = false;
      continue;
    }
    const QPointF at(x, y_of(*p.rtt_us));
    if (joined && !p.after_gap)
      line.lineTo(at);
    else
      line.moveTo(at);
    joined = true;
  }
  painter.setPen(QPen(QColor(0x00, 0x50, 0x9E), 1.2));
  painter.drawPath(line);
}

}  // namespace zl
